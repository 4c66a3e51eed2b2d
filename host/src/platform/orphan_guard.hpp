#pragma once

#include <cstdint>
#include <memory>

#include "core/result.hpp"
#include "platform/process.hpp"

namespace norb::platform {

// Ends a child's whole process tree once this process is gone, however it
// ends (a crash or SIGKILL included), so the Engine never outlives the host.
// POSIX: a small watcher process, forked at start-up, reads a pipe that only
// this process can write until the pipe closes with it. Windows: a job object
// that ends its processes when its last handle closes with this process.
class OrphanGuard {
 public:
  // POSIX: call while the program still runs a single thread.
  static Result<OrphanGuard> start();

  OrphanGuard(OrphanGuard&&) noexcept;
  OrphanGuard& operator=(OrphanGuard&&) noexcept;
  OrphanGuard(const OrphanGuard&) = delete;
  OrphanGuard& operator=(const OrphanGuard&) = delete;
  // Closing the guard is what ends a watched tree; forget() it first when the
  // tree was stopped already.
  ~OrphanGuard();

  // The tree to end once this process is gone.
  Status watch(const ChildProcess& child);
  // The watched tree has been stopped: nothing is left to end.
  void forget();

  struct State;

 private:
  explicit OrphanGuard(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace norb::platform
