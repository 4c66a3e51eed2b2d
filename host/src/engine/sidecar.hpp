#pragma once

#include <mutex>
#include <optional>

#include "platform/process.hpp"

namespace norb {

// Host-wide state: the running Engine child process, if any.
class Sidecar {
 public:
  // Keeps `child`; an earlier child is released without being stopped.
  void store(platform::ChildProcess child);
  // Takes the child out, leaving the Sidecar empty.
  std::optional<platform::ChildProcess> take();
  [[nodiscard]] std::optional<platform::ProcessId> pid() const;

 private:
  mutable std::mutex mutex_;
  std::optional<platform::ChildProcess> child_;
};

}  // namespace norb
