// Work on a thread of its own while the user-interface thread waits for it (offthread.h).
#include "platform/ui/offthread.h"

#include "platform/ui/escape.h"
#include "platform/ui/jobs.h"

#include <QCoreApplication>

#include <chrono>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

// Work shorter than this shows nothing: most saves of a workbook end sooner.
constexpr std::chrono::milliseconds kQuiet(250);
// How often a lasting wait looks at the events when it cannot give the thread back, and how
// long a job waits at most before it looks again (the worker wakes it sooner).
constexpr std::chrono::milliseconds kPollInterval(20);

}  // namespace

void RunOffThread(const std::function<void()>& Work, const std::function<void()>& Stop) {
  ui::TWorkerLane lane(1);
  lane.Post(Work);
  lane.Finish(Stop);
}

namespace ui {

TWorkerLane::TWorkerLane(int MaxQueued) : maxQueued_(MaxQueued > 0 ? MaxQueued : 1) {
  thread_ = std::thread([this] { Run(); });
}

TWorkerLane::~TWorkerLane() {
  {
    const std::lock_guard lock(mutex_);
    tasks_.clear();
    closing_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void TWorkerLane::Run() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return closing_ || !tasks_.empty(); });
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
      running_ = true;
    }
    std::exception_ptr failure;
    try {
      task();
    } catch (...) {
      failure = std::current_exception();
    }
    task = nullptr;
    std::function<void()> wake;
    {
      const std::lock_guard lock(mutex_);
      running_ = false;
      if (failure && !failure_) {
        failure_ = failure;
        tasks_.clear();
      }
      wake = wake_;
    }
    changed_.notify_all();
    if (wake) wake();
  }
}

// Waits until Ready holds (it is looked at under the lock): in a job by giving the thread back
// until the worker has finished a task, else on the thread.
void TWorkerLane::Wait(const std::function<bool()>& Ready) {
  if (!jobs::CanSuspend()) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, Ready);
    return;
  }
  for (;;) {
    {
      const std::lock_guard lock(mutex_);
      if (Ready()) {
        wake_ = nullptr;
        return;
      }
      wake_ = jobs::Waker();
    }
    jobs::Suspend(int(kPollInterval.count()));
  }
}

void TWorkerLane::ThrowFailure() {
  std::exception_ptr failure;
  {
    const std::lock_guard lock(mutex_);
    failure = failure_;
  }
  if (failure) std::rethrow_exception(failure);
}

void TWorkerLane::Post(std::function<void()> Task) {
  ThrowFailure();
  Wait([this] { return failure_ || int(tasks_.size()) < maxQueued_; });
  ThrowFailure();
  {
    const std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(Task));
  }
  changed_.notify_all();
}

void TWorkerLane::Drop() {
  const std::lock_guard lock(mutex_);
  tasks_.clear();
}

void TWorkerLane::Finish(const std::function<void()>& Stop) {
  const auto idle = [this] { return tasks_.empty() && !running_; };
  const auto idleWithin = [&](Clock::duration time) {
    const Clock::time_point until = Clock::now() + time;
    if (jobs::CanSuspend()) {
      for (;;) {
        {
          const std::lock_guard lock(mutex_);
          if (idle()) {
            wake_ = nullptr;
            return true;
          }
          wake_ = jobs::Waker();
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        if (left.count() <= 0) return false;
        jobs::Suspend(int(std::min(left, kPollInterval).count()));
      }
    }
    std::unique_lock lock(mutex_);
    return changed_.wait_until(lock, until, idle);
  };
  // Work that ends within the job's turn costs no turn of the event loop; work that ends within
  // the quiet time shows nothing.
  bool done = false;
  {
    std::unique_lock lock(mutex_);
    done = changed_.wait_for(lock, std::chrono::milliseconds(jobs::kSliceMilliseconds), idle);
  }
  if (!done) done = idleWithin(kQuiet - std::chrono::milliseconds(jobs::kSliceMilliseconds));
  if (!done && QCoreApplication::instance()) {
    // The work lasts: its windows wait with it, with their stop button; the others stay usable.
    TWaitScope wait({}, Stop);
    while (!idleWithin(kPollInterval)) wait.Poll();
  } else if (!done) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, idle);
  }
  ThrowFailure();
}

}  // namespace ui
