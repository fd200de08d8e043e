/*
 * Gives each request a state of its own, shared by the sending thread and those who wait. The
 * thread holds a reference to it, so Forget can drop it here without disturbing a request under
 * way. One mutex guards which request is current, the other whether that request is finished.
 */
#include "cancelrequest.h"

#include <system_error>
#include <thread>
#include <utility>

namespace fd {

namespace {

void Cancel(PGcancel* target) {
  char message[256];
  PQcancel(target, message, sizeof message);
}

}  // namespace

std::shared_ptr<CancelRequest::State> CancelRequest::Current() const {
  // The copy lets WaitUntil sleep without holding mutex_, which Send and Forget need.
  const std::lock_guard lock(mutex_);
  return state_;
}

void CancelRequest::Send(std::shared_ptr<PGcancel> target) {
  if (!target || Pending()) return;
  auto state = std::make_shared<State>();
  {
    const std::lock_guard lock(mutex_);
    state_ = state;
    sentAt_ = Clock::now();
  }
  try {
    std::thread([state, target = std::move(target)] {
      Cancel(target.get());
      const std::lock_guard lock(state->mutex);
      state->taken = true;
      state->done.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the request goes from here.
    Cancel(target.get());
    const std::lock_guard lock(state->mutex);
    state->taken = true;
  }
}

bool CancelRequest::Pending() const {
  const std::shared_ptr<State> state = Current();
  if (!state) return false;
  const std::lock_guard lock(state->mutex);
  return !state->taken;
}

bool CancelRequest::WaitUntil(Clock::time_point deadline) const {
  const std::shared_ptr<State> state = Current();
  if (!state) return true;
  std::unique_lock lock(state->mutex);
  // The predicate catches a request finished before the wait began; false means the deadline
  // passed first.
  return state->done.wait_until(lock, deadline, [&] { return state->taken; });
}

CancelRequest::Clock::time_point CancelRequest::SentAt() const {
  const std::lock_guard lock(mutex_);
  return sentAt_;
}

void CancelRequest::Forget() {
  const std::lock_guard lock(mutex_);
  state_.reset();
}

}  // namespace fd
