// The safety net of a test whose fault is a wait that never ends: after a generous time (well
// past the program's own bounds, which the tests make short, and within the test's budget) it
// lets the wait end (the statement stops, the relay lets everything through) so that the old
// fault shows as a failure instead of a hang. It is never what the test waits for.
#pragma once

#include "support/waitbudget.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace tvxtest {

class Watchdog {
 public:
  explicit Watchdog(std::function<void()> release,
                    std::chrono::seconds within = std::chrono::seconds(20))
      : thread_([this, release = std::move(release),
                 after = std::chrono::milliseconds(WaitLimit(int(within.count()) * 1000))] {
          std::unique_lock lock(mutex_);
          if (!done_.wait_for(lock, after, [this] { return over_; })) {
            fired_ = true;
            release();
          }
        }) {}
  ~Watchdog() {
    {
      const std::lock_guard lock(mutex_);
      over_ = true;
    }
    done_.notify_all();
    thread_.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;
  bool Fired() const { return fired_; }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool over_ = false;
  std::atomic<bool> fired_{false};
  std::thread thread_;
};

}  // namespace tvxtest
