// Jobs: long work of the user-interface thread waits by giving the thread back to the event loop.
// Two jobs never wait one inside the other, a job's exception stays its own across the waits of
// others, a job can only give the thread back where an event loop will come back to it, and a
// loop of steps in a job holds its own window only: the others are served while it runs, and
// nothing done meanwhile is played back after it.
#include "platform/ui/jobs.h"
#include "mdidocuments.h"
#include "platform/ui/application.h"
#include "platform/ui/escape.h"
#include "platform/ui/messagebox.h"
#include "support/prompts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Runs Step inside an event loop, as the program's handlers run, and ends the loop once Done
// holds (or fails the test after a bound far beyond any delay of a loaded machine).
void RunInEventLoop(const std::function<void()>& Step, const std::function<bool()>& Done) {
  QEventLoop loop;
  QTimer::singleShot(0, &loop, Step);
  QTimer check;
  QObject::connect(&check, &QTimer::timeout, &loop, [&] {
    if (Done()) loop.quit();
  });
  check.start(5);
  QTimer::singleShot(60000, &loop, [&] {
    ADD_FAILURE() << "the jobs never ended";
    loop.quit();
  });
  loop.exec();
}

// Two ends of a socket pair: a job waits to read one end, the test writes the other.
struct TSocketPair {
  int fds[2] = {-1, -1};
  TSocketPair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0); }
  ~TSocketPair() {
    ::close(fds[0]);
    ::close(fds[1]);
  }
  void Send() const { EXPECT_EQ(::write(fds[1], "x", 1), 1); }
};

}  // namespace

// A job runs at once until it waits; its caller goes on then. Two jobs that wait for their own
// events end each when its own event comes, the later one first when its event comes first:
// neither waits inside the other.
TEST(Jobs, EachJobEndsWhenItsOwnWaitEndsWhateverStartedMeanwhile) {
  TSocketPair first, second;
  std::vector<std::string> order;
  bool callerWentOn = false;
  RunInEventLoop(
      [&] {
        RunAsJob([&] {
          order.push_back("first starts");
          EXPECT_TRUE(jobs::CanSuspend());
          EXPECT_TRUE(jobs::WaitFd(first.fds[0], false, 30000, false));
          order.push_back("first ends");
        });
        callerWentOn = true;
        order.push_back("caller goes on");
        RunAsJob([&] {
          order.push_back("second starts");
          EXPECT_TRUE(jobs::WaitFd(second.fds[0], false, 30000, false));
          order.push_back("second ends");
          // Only now does the first one's event come.
          first.Send();
        });
        second.Send();
      },
      [] { return jobs::Running() == 0; });
  EXPECT_TRUE(callerWentOn);
  const std::vector<std::string> expected{"first starts", "caller goes on", "second starts",
                                          "second ends", "first ends"};
  EXPECT_EQ(order, expected);
}

// A job that waits inside a catch block keeps its exception while another job throws, catches and
// rethrows its own: each rethrow finds its own exception, and nothing is left in flight.
TEST(Jobs, AnExceptionBeingHandledStaysWithItsJob) {
  TSocketPair wake;
  std::string firstRethrown, secondRethrown;
  int uncaughtInSecond = -1;
  RunInEventLoop(
      [&] {
        RunAsJob([&] {
          try {
            throw std::runtime_error("first");
          } catch (...) {
            jobs::WaitFd(wake.fds[0], false, 30000, false);
            try {
              throw;
            } catch (const std::runtime_error& e) {
              firstRethrown = e.what();
            }
          }
        });
        RunAsJob([&] {
          try {
            throw std::runtime_error("second");
          } catch (...) {
            uncaughtInSecond = std::uncaught_exceptions();
            jobs::Yield();
            try {
              throw;
            } catch (const std::runtime_error& e) {
              secondRethrown = e.what();
            }
          }
          wake.Send();
        });
      },
      [] { return jobs::Running() == 0; });
  EXPECT_EQ(firstRethrown, "first");
  EXPECT_EQ(secondRethrown, "second");
  EXPECT_EQ(uncaughtInSecond, 0);
  EXPECT_EQ(std::current_exception(), nullptr);
}

// Without an event loop nothing would come back to a job: the work runs at once, as a call (a
// test that calls a handler itself). Inside a job, an event delivered on its stack must finish
// before its sender goes on: no job gives the thread back from there, and a slot that starts long
// work there becomes a job of its own.
TEST(Jobs, AJobGivesTheThreadBackOnlyWhereAnEventLoopComesBackToIt) {
  bool ranInline = false;
  RunAsJob([&] { ranInline = jobs::Current() == nullptr && !jobs::CanSuspend(); });
  EXPECT_TRUE(ranInline);

  QPushButton button;
  bool suspendableInDelivery = true, ownJobInDelivery = false;
  jobs::TJob* outer = nullptr;
  QObject::connect(&button, &QPushButton::clicked, &button, Guarded([&](bool) {
    ownJobInDelivery = jobs::Current() && jobs::Current() != outer;
  }));
  RunInEventLoop(
      [&] {
        RunAsJob([&] {
          outer = jobs::Current();
          // An event sent to an object here: its handler looks, and clicks the button.
          struct TProbe : QObject {
            bool* suspendable;
            QPushButton* button;
            bool event(QEvent*) override {
              *suspendable = jobs::CanSuspend();
              button->click();
              return true;
            }
          } probe;
          probe.suspendable = &suspendableInDelivery;
          probe.button = &button;
          QEvent probeEvent(QEvent::User);
          QCoreApplication::sendEvent(&probe, &probeEvent);
          jobs::Yield();
        });
      },
      [] { return jobs::Running() == 0; });
  EXPECT_FALSE(suspendableInDelivery);
  EXPECT_TRUE(ownJobInDelivery);
}

// A loop of steps started by a handler of one window holds that window only: while it runs, what
// is typed into another window is there at once, what is typed into the loop's own window is
// refused there (its cover shows), and nothing is played back after the loop. Esc in the loop's
// window stops it.
TEST(Jobs, ALoopHoldsOnlyItsOwnWindowAndNothingIsPlayedBackAfterIt) {
  tvxtest::TMdiDocuments<> d;
  int steps = 0;
  bool stopped = false, coveredWhileRunning = false, otherServedWhileRunning = false;
  QString ownWhileRunning;
  RunInEventLoop(
      [&] {
        d.a->setFocus();
        RunAsJob([&] {
          TEscapeScope escape;
          QElapsedTimer clock;
          clock.start();
          // Steps of a few milliseconds each, until Esc (or a bound far beyond the test's needs).
          while (clock.elapsed() < 30000) {
            if (IsEscapePressed()) {
              stopped = true;
              break;
            }
            ++steps;
            QElapsedTimer step;
            step.start();
            while (step.elapsed() < 2) {
            }
          }
        });
        // The loop waits: the user types into both windows, then presses Esc in the loop's.
        QTimer::singleShot(0, [&] {
          QTest::keyClicks(d.b, "other");
          QTest::keyClicks(d.a, "own");
          otherServedWhileRunning = d.b->text() == "other" && jobs::Running() == 1;
          ownWhileRunning = d.a->text();
          coveredWhileRunning = d.a->findChild<QWidget*>("waitCover") != nullptr;
          QTest::keyClick(d.a, Qt::Key_Escape);
        });
      },
      [] { return jobs::Running() == 0; });
  QCoreApplication::processEvents();
  EXPECT_TRUE(stopped);
  EXPECT_GT(steps, 0);
  EXPECT_TRUE(otherServedWhileRunning);
  EXPECT_EQ(ownWhileRunning, "");
  EXPECT_TRUE(coveredWhileRunning);
  EXPECT_EQ(d.a->text(), "");  // nothing played back
  EXPECT_EQ(d.a->findChild<QWidget*>("waitCover"), nullptr);
  EXPECT_FALSE(IsWindowBusy(d.a));
}

// The close of a window whose loop runs in a job asks; "yes" stops the loop, and the window goes
// once the job's code has ended, not under it.
TEST(Jobs, AClosedWindowOfAJobGoesOnceTheJobHasEnded) {
  tvxtest::TMdiDocuments<> d;
  tvxtest::ScriptedPrompts prompts;
  prompts.answer(IDYES);
  bool aliveAtTheEndOfTheJob = false;
  RunInEventLoop(
      [&] {
        d.a->setFocus();
        RunAsJob([&] {
          {
            TEscapeScope escape;
            while (!IsEscapePressed()) {
            }
          }
          // What the job does after its loop (a message, say) still has its window.
          jobs::Yield();
          aliveAtTheEndOfTheJob = !d.subA.isNull();
        });
        QTimer::singleShot(0, [&] { d.subA->close(); });
      },
      [&] { return jobs::Running() == 0 && d.subA.isNull(); });
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_TRUE(prompts.asked()[0].Text.contains("中断")) << tvxtest::describe(prompts.asked()[0]);
  EXPECT_TRUE(aliveAtTheEndOfTheJob);
  EXPECT_TRUE(d.subA.isNull());
  EXPECT_FALSE(d.subB.isNull());
}

// Freeing what a job read (the facts of thousands of objects) is work of its own: a job that
// empties a large hash through ReleaseInTurns lets the events run while it does, and the hash
// ends empty. Counted by a timer that is due at every run of the event loop.
TEST(Jobs, EmptyingALargeHashGivesTheEventsTheirTurn) {
  QHash<QString, QStringList> facts;
  for (int i = 0; i < 500000; ++i)
    facts.insert(QStringLiteral("table_%1").arg(i),
                 {QStringLiteral("column a %1").arg(i), QStringLiteral("column b %1").arg(i)});
  bool releasing = false;
  int turnsWhileReleasing = 0;
  qsizetype left = -1;
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  QObject::connect(&tick, &QTimer::timeout, [&] { turnsWhileReleasing += releasing; });
  tick.start(1);
  RunInEventLoop(
      [&] {
        RunAsJob([&] {
          releasing = true;
          jobs::ReleaseInTurns(facts);
          releasing = false;
          left = facts.size();
        });
      },
      [] { return jobs::Running() == 0; });
  EXPECT_EQ(left, 0);
  EXPECT_GT(turnsWhileReleasing, 0) << "the events waited for the whole hash to be freed";
}

// A yield goes on right after the events that wait, whatever else wakes the job meanwhile. A
// wake of work on another thread that came after the job had stopped waiting for it (the work
// ended as a timed look resumed the job) must not cut the yield short: the events queued before
// it would then wait for whatever the job does next (a list of a hundred thousand rows laid out).
TEST(Jobs, ALateWakeDoesNotCutAYieldShort) {
  QObject target;
  bool served = false;
  bool servedBeforeTheJobWentOn = false;
  RunInEventLoop(
      [&] {
        RunAsJob([&] {
          // The other thread's word that its work is done, come late: queued now.
          jobs::Waker()();
          // An event the user's hand made meanwhile, after it in the queue.
          QMetaObject::invokeMethod(
              &target, [&] { served = true; }, Qt::QueuedConnection);
          jobs::Yield();
          servedBeforeTheJobWentOn = served;
        });
      },
      [] { return jobs::Running() == 0; });
  EXPECT_TRUE(served);
  EXPECT_TRUE(servedBeforeTheJobWentOn) << "the late wake resumed the yield before the events";
}
