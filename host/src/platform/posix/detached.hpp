#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace norb::platform::posix {

// argv prepared before forking: after a fork in a threaded program the child
// may only make async-signal-safe calls, so nothing is allocated there.
class PreparedArgv {
 public:
  explicit PreparedArgv(std::vector<std::string> argv);
  PreparedArgv(const PreparedArgv&) = delete;
  PreparedArgv& operator=(const PreparedArgv&) = delete;
  PreparedArgv(PreparedArgv&&) = delete;
  PreparedArgv& operator=(PreparedArgv&&) = delete;
  ~PreparedArgv() = default;

  [[nodiscard]] char* const* get() const { return pointers_.data(); }
  [[nodiscard]] const char* file() const { return pointers_.front(); }

 private:
  std::vector<std::string> strings_;
  std::vector<char*> pointers_;
};

// Runs `leaf` in a grandchild detached from the host (own session, standard
// streams on the null device, no host descriptors, re-parented away from the
// host so no zombie is left). `leaf` may only make async-signal-safe calls; it
// should exec, and returns the errno of the failed exec, which becomes the
// result. A leaf that closes `report_fd` first reports nothing and lets the
// host go on at once.
Status run_detached(const std::function<int(int report_fd)>& leaf);

// Starts argv[0] (looked up on PATH in the child) detached.
Status spawn_detached(std::vector<std::string> argv);

}  // namespace norb::platform::posix
