#include "workspace/sqlrun.h"

#include "platform/db/datasource.h"
#include "platform/db/fdquery.h"
#include "platform/ui/escape.h"
#include "platform/ui/jobs.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"
#include "workspace/qoforms.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

namespace sqlrun {

namespace {

// A statement shorter than this shows nothing and lets no event run: most end sooner.
constexpr std::chrono::milliseconds kQuiet(250);
// How often a lasting statement's wait looks at the events.
constexpr std::chrono::milliseconds kPollInterval(20);

// The keep-alive of the connection window rests while its connection is busy.
class TKeepAliveRest {
 public:
  explicit TKeepAliveRest(TfrmObject* Owner)
      : timer_(Owner ? Owner->tmrKeepAlive : nullptr),
        active_(timer_ && timer_->isActive()),
        remaining_(active_ ? timer_->remainingTime() : 0) {
    if (active_) timer_->stop();
  }
  ~TKeepAliveRest() {
    if (active_ && timer_) timer_->start(qMax(0, remaining_));
  }
  TKeepAliveRest(const TKeepAliveRest&) = delete;
  TKeepAliveRest& operator=(const TKeepAliveRest&) = delete;

 private:
  QPointer<QTimer> timer_;
  bool active_;
  int remaining_;
};

}  // namespace

void RunCancellable(TfrmObject* Owner, const std::function<void()>& Work) {
  TFDConnection* connection = Owner ? Owner->dbsMain : nullptr;
  if (!connection) {
    Work();  // raises the layer's own error for a query without a connection
    return;
  }
  // Not beside another job's work on the connection, and the connection is this job's from now on
  // (the worker's calls cannot tell whose they are).
  connection->CheckFree();
  connection->Hold();
  const TKeepAliveRest rest(Owner);
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  // The wait of the windows, while it shows (under the mutex).
  TWaitScope* shown = nullptr;
  std::exception_ptr failure;
  // A job waits by giving the thread back, and the worker's end makes it go on.
  const bool job = jobs::CanSuspend();
  const std::function<void()> wake = jobs::Waker();
  std::thread worker([&] {
    try {
      Work();
    } catch (...) {
      failure = std::current_exception();
    }
    const std::lock_guard lock(mutex);
    done = true;
    // A wait another window started inside this one keeps it from returning: the windows say
    // that the statement has ended meanwhile.
    if (shown)
      QMetaObject::invokeMethod(
          shown->Context(), [shown] { shown->ShowFinished(); }, Qt::QueuedConnection);
    wake();
    finished.notify_all();
  });
  const auto endsWithin = [&](std::chrono::milliseconds time) {
    if (job) {
      {
        const std::lock_guard lock(mutex);
        if (done) return true;
      }
      jobs::Suspend(int(time.count()));
      const std::lock_guard lock(mutex);
      return done;
    }
    std::unique_lock lock(mutex);
    return finished.wait_for(lock, time, [&] { return done; });
  };
  // A job's statement that ends within the turn of the job costs no turn of the event loop.
  const auto quiet = [&] {
    if (!job) return endsWithin(kQuiet);
    {
      std::unique_lock lock(mutex);
      if (finished.wait_for(lock, std::chrono::milliseconds(jobs::kSliceMilliseconds),
                            [&] { return done; }))
        return true;
    }
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < kQuiet.count())
      if (endsWithin(kQuiet - std::chrono::milliseconds(waited.elapsed()))) return true;
    return false;
  };
  if (!quiet()) {
    // The statement lasts: the windows of the connection wait with it; the others stay usable.
    TWaitScope wait(WindowsWorkingFor(Owner), [connection] { connection->AbortJob(); });
    {
      const std::lock_guard lock(mutex);
      shown = &wait;
    }
    if (frmMain) frmMain->SetLoopMessage(0, 0);  // " [ESC]キーを押すと処理を中断"
    while (!endsWithin(kPollInterval)) wait.Poll();
    const std::lock_guard lock(mutex);
    shown = nullptr;
  }
  worker.join();
  if (failure) std::rethrow_exception(failure);
}

void OpenQuery(TfrmObject* Owner, TFDQuery* Query, TDataSource* Source) {
  Query->Close();
  struct TDetached {
    TFDQuery* query;
    TDataSource* source;
    TDataSet::TDataSetNotifyEvent beforeOpen, afterOpen, beforeScroll, afterScroll;
    TDetached(TFDQuery* q, TDataSource* s)
        : query(q),
          source(s && s->DataSet() == q ? s : nullptr),
          beforeOpen(std::exchange(q->BeforeOpen, nullptr)),
          afterOpen(std::exchange(q->AfterOpen, nullptr)),
          beforeScroll(std::exchange(q->BeforeScroll, nullptr)),
          afterScroll(std::exchange(q->AfterScroll, nullptr)) {
      if (source) source->SetDataSet(nullptr);
    }
    ~TDetached() {
      query->BeforeOpen = beforeOpen;
      query->AfterOpen = afterOpen;
      query->BeforeScroll = beforeScroll;
      query->AfterScroll = afterScroll;
      if (source) source->SetDataSet(query);
    }
  };
  {
    const TDetached detached(Query, Source);
    if (detached.beforeOpen) detached.beforeOpen(Query);
    RunCancellable(Owner, [Query] { Query->Open(); });
  }
  if (!Query->Active()) return;
  if (Query->AfterOpen) Query->AfterOpen(Query);
  if (Query->AfterScroll) Query->AfterScroll(Query);
}

void ExecQuery(TfrmObject* Owner, TFDQuery* Query) {
  Query->Close();
  RunCancellable(Owner, [Query] { Query->ExecSQL(); });
}

}  // namespace sqlrun
