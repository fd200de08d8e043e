#pragma once

#include <libpq-fe.h>

#include <system_error>
#include <thread>

namespace fd {

// A cancel request that goes to the server while the caller goes on reading. PQcancel returns
// only once the server has taken the request and closed its socket; most of that time comes
// after the statement has already stopped, and a reader that drops the rest of a result does
// not need to wait for it when its statement ended by this cancel. The PGcancel given must
// outlive the request: its owner calls Wait (or destroys this first).
class PendingCancel {
 public:
  PendingCancel() = default;
  ~PendingCancel() { Wait(); }
  PendingCancel(const PendingCancel&) = delete;
  PendingCancel& operator=(const PendingCancel&) = delete;

  // Sends the request on its own thread (after the previous one is done).
  void Send(PGcancel* cancel);
  // Returns once the server has taken the request: from then on a statement sent on the
  // connection cannot be the one it stops.
  void Wait() noexcept;

 private:
  std::thread thread_;
};

}  // namespace fd
