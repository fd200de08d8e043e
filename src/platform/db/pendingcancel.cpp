#include "pendingcancel.h"

namespace fd {

void PendingCancel::Send(PGcancel* cancel) {
  Wait();
  if (!cancel) return;
  try {
    thread_ = std::thread([cancel] {
      char message[256];
      PQcancel(cancel, message, sizeof message);
    });
  } catch (const std::system_error&) {
    // No thread to be had: the request goes from here.
    char message[256];
    PQcancel(cancel, message, sizeof message);
  }
}

void PendingCancel::Wait() noexcept {
  if (thread_.joinable()) thread_.join();
}

}  // namespace fd
