/*
 * Guards one optional child process with a mutex, so that storing, taking and asking for the pid
 * can come from different threads.
 */
#include "engine/sidecar.hpp"

#include <utility>

namespace norb {

void Sidecar::store(platform::ChildProcess child) {
  const std::lock_guard lock(mutex_);
  child_ = std::move(child);
}

std::optional<platform::ChildProcess> Sidecar::take() {
  const std::lock_guard lock(mutex_);
  // A plain move would leave the optional engaged with a moved-from child.
  return std::exchange(child_, std::nullopt);
}

std::optional<platform::ProcessId> Sidecar::pid() const {
  const std::lock_guard lock(mutex_);
  if (!child_) {
    return std::nullopt;
  }
  return child_->pid();
}

}  // namespace norb
