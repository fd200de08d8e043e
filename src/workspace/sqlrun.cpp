#include "workspace/sqlrun.h"

#include "platform/db/datasource.h"
#include "platform/db/fdquery.h"
#include "platform/ui/escape.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"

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

// How long a statement may take before the hint about Esc shows and events are looked at.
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
  const TKeepAliveRest rest(Owner);
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  std::exception_ptr failure;
  std::thread worker([&] {
    try {
      Work();
    } catch (...) {
      failure = std::current_exception();
    }
    const std::lock_guard lock(mutex);
    done = true;
    finished.notify_all();
  });
  {
    const TEscapeScope escape;
    bool hinted = false, cancelled = false;
    for (;;) {
      {
        std::unique_lock lock(mutex);
        if (finished.wait_for(lock, kPollInterval, [&] { return done; })) break;
      }
      if (!hinted && frmMain) {
        frmMain->SetLoopMessage(0, 0);  // " [ESC]キーを押すと処理を中断"
        hinted = true;
      }
      if (!cancelled && IsEscapePressed()) {
        connection->AbortJob();
        cancelled = true;
      }
    }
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
