#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>

// What the start-up order asks of the toolkit and its event loop. Each window
// shell provides these; the GTK one is in shell_loop_gtk.cpp.
namespace norb::shell {

// Readies the toolkit on the main thread, taking its own options out of
// argc/argv, and names the program for the desktop.
void start_toolkit(int& argc, char**& argv, std::string_view program_name,
                   std::string_view display_name);

// A callback registered with the event loop. Cancelling or dropping it takes
// the callback off the loop.
class LoopWatch {
 public:
  LoopWatch() = default;
  explicit LoopWatch(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  LoopWatch(LoopWatch&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
  LoopWatch& operator=(LoopWatch&& other) noexcept {
    if (this != &other) {
      cancel();
      cancel_ = std::exchange(other.cancel_, nullptr);
    }
    return *this;
  }
  LoopWatch(const LoopWatch&) = delete;
  LoopWatch& operator=(const LoopWatch&) = delete;
  ~LoopWatch() { cancel(); }

  void cancel() {
    if (auto stop = std::exchange(cancel_, nullptr)) {
      stop();
    }
  }

 private:
  std::function<void()> cancel_;
};

// Calls `on_ready` on the main thread whenever `handle` has input waiting (a
// descriptor on POSIX, a waitable handle on Windows).
[[nodiscard]] LoopWatch watch_handle(std::intptr_t handle, std::function<void()> on_ready);

// Calls `on_request` on the main thread each time the program is asked from
// outside to end (a session logging out, `kill`, Ctrl+C).
[[nodiscard]] LoopWatch on_quit_request(std::function<void()> on_request);

}  // namespace norb::shell
