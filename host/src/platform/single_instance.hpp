#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/result.hpp"

namespace norb::platform {

// What a second launch hands to the running copy.
struct ForwardedLaunch {
  std::vector<std::string> args;  // the program's arguments after its own name
  std::string cwd;

  bool operator==(const ForwardedLaunch&) const = default;
};

// Encoding of a launch on the wire between copies; decode gives nullopt for
// anything malformed.
std::string encode_launch(const ForwardedLaunch& launch);
std::optional<ForwardedLaunch> decode_launch(std::string_view bytes);

// The first copy of the program for this user. Later launches connect to it
// and hand over their arguments; it hears about them through native_handle()
// becoming readable (a socket descriptor on Linux, an event handle on
// Windows), after which accept_pending() returns them without blocking for
// long. Dropping it frees the name for the next copy.
class SingleInstance {
 public:
  struct Forwarded {};  // another copy runs and has our launch: exit now
  using Outcome = std::variant<SingleInstance, Forwarded>;

  // Becomes the primary copy, or forwards `self` to the running one.
  // `rendezvous_dir` overrides the per-user runtime folder (Linux) and is
  // meant for tests. An error means neither could be done.
  static Result<Outcome> acquire(std::string_view identifier, const ForwardedLaunch& self,
                                 std::optional<std::filesystem::path> rendezvous_dir = {});

  SingleInstance(SingleInstance&&) noexcept;
  SingleInstance& operator=(SingleInstance&&) noexcept;
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;
  ~SingleInstance();

  [[nodiscard]] std::intptr_t native_handle() const;
  std::vector<ForwardedLaunch> accept_pending();

  struct State;

 private:
  explicit SingleInstance(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace norb::platform
