// Waits of the user-interface thread. A long loop: Esc is recorded, other input waits for the end
// of the loop, paint and timers go on, and a modal loop opened meanwhile still gets its input. A
// wait for the work of some windows: only those windows wait, a close of one asks and follows the
// wait, waits nest.
#include "platform/ui/escape.h"
#include "mdidocuments.h"

#include "platform/ui/messagebox.h"
#include "platform/ui/messages.h"
#include "support/prompts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace {

class TPaintCounter : public QWidget {
 public:
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent*) override { ++paints; }
};

class TEscCounter : public QObject {
 public:
  int escapes = 0;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape)
      ++escapes;
    return false;
  }
};

void PostKey(QWidget* w, int key, const QString& text) {
  QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
  QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
}

struct TWindow {
  QWidget window;
  QLineEdit* edit = new QLineEdit;
  TPaintCounter* canvas = new TPaintCounter;
  TWindow() {
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(edit);
    layout->addWidget(canvas);
    canvas->setMinimumSize(50, 50);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    QCoreApplication::processEvents();
  }
};

}  // namespace

TEST(EscapePolling, EscStopsTheLoopOtherInputWaitsPaintAndTimersRun) {
  TWindow w;
  TEscCounter escCounter;
  w.edit->installEventFilter(&escCounter);
  {
    TEscapeScope scope;
    ASSERT_TRUE(TEscapeScope::Active());
    PostKey(w.edit, Qt::Key_A, "a");
    PostKey(w.edit, Qt::Key_B, "b");
    QCoreApplication::postEvent(
        w.edit, new QMouseEvent(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2),
                                Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    bool timerRan = false;
    QTimer::singleShot(0, [&] { timerRan = true; });
    const int paintsBefore = w.canvas->paints;
    w.canvas->update();

    EXPECT_FALSE(IsEscapePressed());
    EXPECT_TRUE(timerRan);
    EXPECT_GT(w.canvas->paints, paintsBefore);
    EXPECT_EQ(w.edit->text(), "");  // typed during the loop: held back

    PostKey(w.edit, Qt::Key_C, "c");
    PostKey(w.edit, Qt::Key_Escape, "\x1b");
    EXPECT_TRUE(IsEscapePressed());
    {
      // A nested loop of the same operation sees the same Esc, and ending it changes nothing.
      TEscapeScope inner;
      EXPECT_TRUE(IsEscapePressed());
    }
    EXPECT_TRUE(IsEscapePressed());
    EXPECT_EQ(w.edit->text(), "");
  }
  EXPECT_FALSE(TEscapeScope::Active());
  QCoreApplication::processEvents();
  // The held-back input arrives in its order: "a", "b", the click that puts the caret in front,
  // then "c". The Esc was used up by the loop.
  EXPECT_EQ(w.edit->text(), "cab");
  EXPECT_EQ(escCounter.escapes, 0);

  // A new operation starts without Esc.
  TEscapeScope next;
  EXPECT_FALSE(IsEscapePressed());
}

TEST(EscapePolling, WithoutAScopeEscCountsForOneCallAndInputIsReleased) {
  TWindow w;
  PostKey(w.edit, Qt::Key_X, "x");
  PostKey(w.edit, Qt::Key_Escape, "\x1b");
  EXPECT_TRUE(IsEscapePressed());
  EXPECT_FALSE(TEscapeScope::Active());
  QCoreApplication::processEvents();
  EXPECT_EQ(w.edit->text(), "x");
  EXPECT_FALSE(IsEscapePressed());
}

TEST(EscapePolling, ModalLoopOpenedDuringAPollGetsItsInput) {
  TWindow w;
  QString typedInModalLoop;
  // A timer that fires during the poll opens a modal loop (as an error message would) and the
  // user answers it by typing; the loop ends once the answer arrived (or, held back, after a
  // bound far beyond any delay of a loaded machine).
  QTimer::singleShot(0, [&] {
    QEventLoop modal;
    QObject::connect(w.edit, &QLineEdit::textChanged, &modal, &QEventLoop::quit);
    QTimer::singleShot(0, [&] { PostKey(w.edit, Qt::Key_Y, "y"); });
    QTimer::singleShot(10000, &modal, &QEventLoop::quit);
    modal.exec();
    typedInModalLoop = w.edit->text();
  });
  TEscapeScope scope;
  EXPECT_FALSE(IsEscapePressed());
  EXPECT_EQ(typedInModalLoop, "y");
}

// ---- waits for the work of some windows ----

namespace {

// A main window with two document windows, each with an edit, and a window message counter.
class TCountingEdit : public QLineEdit {
 public:
  int reloads = 0;
  int escapes = 0;

 protected:
  bool event(QEvent* e) override {
    if (e->type() == WM_RELOAD) {
      ++reloads;
      return true;
    }
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape)
      ++escapes;
    return QLineEdit::event(e);
  }
};

void PostClick(QWidget* w) {
  for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
    QCoreApplication::postEvent(w, new QMouseEvent(type, QPointF(2, 2), QPointF(2, 2),
                                                   Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
}

}  // namespace

// The windows of the work wait: their cover shows, what the user types or clicks there is dropped
// (not done later), Esc there stops the work once. Another window takes its input meanwhile, Esc
// included, and has no cover.
TEST(WindowWait, OnlyTheWindowsOfTheWorkWait) {
  tvxtest::TMdiDocuments<TCountingEdit> d;
  int stops = 0;
  {
    TWaitScope wait({d.a}, [&] { ++stops; });
    EXPECT_NE(d.a->findChild<QWidget*>("waitCover"), nullptr);
    EXPECT_EQ(d.b->findChild<QWidget*>("waitCover"), nullptr);
    PostKey(d.a, Qt::Key_A, "a");
    PostClick(d.a);
    PostKey(d.b, Qt::Key_B, "b");
    PostKey(d.b, Qt::Key_Escape, "\x1b");
    // What another window's handler sees meanwhile (the wait's own code sees its window as its
    // own).
    bool busyA = false, busyB = true;
    QTimer::singleShot(0, [&] {
      busyA = IsWindowBusy(d.a);
      busyB = IsWindowBusy(d.b);
    });
    EXPECT_FALSE(wait.Poll());
    EXPECT_EQ(d.b->text(), "b");
    EXPECT_EQ(d.b->escapes, 1);
    EXPECT_EQ(stops, 0);
    EXPECT_TRUE(busyA);
    EXPECT_FALSE(busyB);
    EXPECT_FALSE(IsWindowBusy(d.a));
    PostKey(d.a, Qt::Key_Escape, "\x1b");
    PostKey(d.a, Qt::Key_Escape, "\x1b");
    EXPECT_TRUE(wait.Poll());
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(d.a->escapes, 0);
  }
  QCoreApplication::processEvents();
  EXPECT_EQ(d.a->text(), "");
  EXPECT_EQ(d.a->findChild<QWidget*>("waitCover"), nullptr);
  EXPECT_FALSE(IsWindowBusy(d.a));
}

// A close of a waiting window asks. "No" keeps it and the work; "yes" stops the work, and the
// window closes once the handler that waited has returned to its event loop: not while it waits,
// not inside a dialog it shows after the wait. A window message for it waits as long, and comes
// once however often it was sent.
TEST(WindowWait, AWaitingWindowClosesAfterTheHandlerThatWaitedHasReturned) {
  tvxtest::TMdiDocuments<TCountingEdit> d;
  tvxtest::ScriptedPrompts prompts;
  prompts.answer(IDNO).answer(IDYES);
  int stops = 0;
  bool aliveAfterWait = false, aliveInDialogAfter = false, reloadsHeld = false;
  QEventLoop program;
  QTimer::singleShot(0, [&] {
    // A handler of the program whose work waits.
    {
      TWaitScope wait({d.a}, [&] { ++stops; });
      QMetaObject::invokeMethod(
          qApp,
          [&] {
            d.subA->close();  // "no"
            d.subA->close();  // "yes"
            SendMessage(d.a, WM_RELOAD);
            SendMessage(d.a, WM_RELOAD);
            reloadsHeld = d.a->reloads == 0;
          },
          Qt::QueuedConnection);
      while (!wait.Poll()) {
      }
    }
    aliveAfterWait = !d.subA.isNull();
    // What the handler shows after its wait (the error of the stopped work) runs a loop of its
    // own.
    QEventLoop dialog;
    QTimer::singleShot(50, &dialog, &QEventLoop::quit);
    dialog.exec();
    aliveInDialogAfter = !d.subA.isNull() && d.a->reloads == 0;
    QTimer::singleShot(0, &program, &QEventLoop::quit);
  });
  program.exec();
  ASSERT_EQ(prompts.count(), 2);
  EXPECT_TRUE(prompts.asked()[0].Text.contains("中断")) << tvxtest::describe(prompts.asked()[0]);
  EXPECT_EQ(stops, 1);
  EXPECT_TRUE(reloadsHeld);
  EXPECT_TRUE(aliveAfterWait);
  EXPECT_TRUE(aliveInDialogAfter);
  QCoreApplication::processEvents();
  EXPECT_TRUE(d.subA.isNull());
  EXPECT_FALSE(d.subB.isNull());
}

// A wait started inside another one's poll (another window's work) ends first. Meanwhile Esc in
// the outer one's window stops the outer work at once, and the inner work goes on; the outer
// window keeps its cover until its own wait ends.
TEST(WindowWait, AWaitInsideAnotherOnesPollLeavesTheOuterWindowWaitingAndStoppable) {
  tvxtest::TMdiDocuments<TCountingEdit> d;
  int outerStops = 0, innerStops = 0;
  bool outerCovered = false, innerRan = false;
  {
    TWaitScope outer({d.a}, [&] { ++outerStops; });
    QMetaObject::invokeMethod(
        qApp,
        [&] {
          d.b->setFocus();
          TWaitScope inner({d.b}, [&] { ++innerStops; });
          PostKey(d.a, Qt::Key_Escape, "\x1b");
          PostKey(d.b, Qt::Key_X, "x");
          for (int i = 0; i < 5; ++i) inner.Poll();
          innerRan = true;
          inner.ShowFinished();
          outerCovered = d.a->findChild<QWidget*>("waitCover") != nullptr;
        },
        Qt::QueuedConnection);
    while (!innerRan) outer.Poll();
    EXPECT_TRUE(outer.Poll());
  }
  EXPECT_EQ(outerStops, 1);
  EXPECT_EQ(innerStops, 0);
  EXPECT_TRUE(outerCovered);
  EXPECT_EQ(d.b->text(), "");  // typed into the inner wait's own window: dropped
}

// A wait that starts in the code of a window's work without a window of its own (a read the work
// makes, the focus outside every document) is part of that work: the other windows stay usable.
TEST(WindowWait, AWaitWithoutWindowsInsideAWindowsWorkKeepsTheOtherWindowsUsable) {
  tvxtest::TMdiDocuments<TCountingEdit> d;
  int stops = 0;
  {
    TWaitScope wait({d.a}, [&] { ++stops; });
    d.area->setFocus();
    TWaitScope read({}, {});
    PostKey(d.b, Qt::Key_B, "b");
    bool busyA = false, busyB = true;
    QTimer::singleShot(0, [&] {
      busyA = IsWindowBusy(d.a);
      busyB = IsWindowBusy(d.b);
    });
    EXPECT_FALSE(read.Poll());
    EXPECT_EQ(d.b->text(), "b");
    EXPECT_TRUE(busyA);
    EXPECT_FALSE(busyB);
    PostKey(d.a, Qt::Key_Escape, "\x1b");
    EXPECT_TRUE(read.Poll());
    EXPECT_EQ(stops, 1);
  }
  QCoreApplication::processEvents();
  EXPECT_FALSE(IsWindowBusy(d.a));
}

// A wait that starts in the code of a loop of steps (not in one of its polls) is part of the loop:
// all input waits for the loop's end, and the loop's Esc stops the work.
TEST(WindowWait, AWaitInsideALoopOfStepsHoldsAllInputAsTheLoopDoes) {
  tvxtest::TMdiDocuments<TCountingEdit> d;
  int stops = 0;
  {
    TEscapeScope loop;
    TWaitScope wait({d.a}, [&] { ++stops; });
    PostKey(d.b, Qt::Key_B, "b");
    EXPECT_FALSE(wait.Poll());
    EXPECT_EQ(d.b->text(), "");
    PostKey(d.b, Qt::Key_Escape, "\x1b");
    EXPECT_TRUE(wait.Poll());
    EXPECT_TRUE(IsEscapePressed());
    EXPECT_EQ(stops, 1);
  }
  QCoreApplication::processEvents();
  EXPECT_EQ(d.b->text(), "b");
}
