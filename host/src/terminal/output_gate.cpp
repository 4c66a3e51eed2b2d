/*
 * Counts output bytes that are sent but not acknowledged, and blocks the sender on a condition
 * variable between the two watermarks.
 */
#include "terminal/output_gate.hpp"

#include <algorithm>

namespace norb {

bool OutputGate::sent(std::size_t bytes) {
  std::unique_lock lock(mutex_);
  unacknowledged_ += bytes;
  peak_ = std::max(peak_, unacknowledged_);
  // With high 100 and low 20, a backlog of 120 waits; acknowledging 90 leaves 30 and wakes nobody,
  // and 10 more leaves 20 and lets the sender go on.
  if (unacknowledged_ > high_) {
    drained_.wait(lock, [this] { return closed_ || unacknowledged_ <= low_; });
  }
  return !closed_;
}

void OutputGate::acknowledge(std::size_t bytes) {
  {
    std::lock_guard lock(mutex_);
    // A page may count a little of its own text; never below nothing.
    unacknowledged_ -= std::min(unacknowledged_, bytes);
    if (unacknowledged_ > low_) {
      return;
    }
  }
  drained_.notify_all();
}

void OutputGate::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  drained_.notify_all();
}

std::size_t OutputGate::unacknowledged() const {
  std::lock_guard lock(mutex_);
  return unacknowledged_;
}

std::size_t OutputGate::peak() const {
  std::lock_guard lock(mutex_);
  return peak_;
}

}  // namespace norb
