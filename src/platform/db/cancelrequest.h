#pragma once

#include <libpq-fe.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace fd {

// A cancel request sent to the server on a thread of its own, so that nobody waits for it while
// it goes: PQcancel opens a connection of its own and returns only once the server has taken the
// request, which on a silent network may be never. The thread holds what it uses, so it may
// outlive the connection that sent it.
//
// Once the server has taken the request, the backend has been signalled: a statement sent after
// that cannot be the one it stops (a backend that is idle by then ignores it). So the connection
// waits for the request before it sends anything else (WaitUntil), not when it sends it. Safe to
// use from any thread.
class CancelRequest {
 public:
  using Clock = std::chrono::steady_clock;

  CancelRequest() = default;
  CancelRequest(const CancelRequest&) = delete;
  CancelRequest& operator=(const CancelRequest&) = delete;

  // Sends a request for Target unless one is still on its way.
  void Send(std::shared_ptr<PGcancel> target);
  // A request was sent and the server has not taken it yet.
  bool Pending() const;
  // Waits until the request has been taken, at most until Deadline; true when none is pending.
  bool WaitUntil(Clock::time_point deadline) const;
  // When the request still pending was sent.
  Clock::time_point SentAt() const;
  // The connection is gone: nobody waits for a request still on its way.
  void Forget();

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable done;
    bool taken = false;
  };
  std::shared_ptr<State> Current() const;

  mutable std::mutex mutex_;
  std::shared_ptr<State> state_;
  Clock::time_point sentAt_{};
};

}  // namespace fd
