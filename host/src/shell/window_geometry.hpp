#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Screen facts the window commands report, in physical pixels. Each window
// shell fills them from its own toolkit.
namespace norb::shell {

struct ScreenPoint {
  int x = 0;
  int y = 0;
};

struct ScreenSize {
  int width = 0;
  int height = 0;
};

struct Monitor {
  std::optional<std::string> name;
  ScreenPoint position;
  ScreenSize size;
  ScreenPoint work_position;
  ScreenSize work_size;
  int scale_factor = 1;
};

// The desktop around the windows.
std::optional<Monitor> primary_monitor();
std::vector<Monitor> all_monitors();

// Runs `task` on the main thread once the current call has returned.
void run_later_on_main(std::function<void()> task);

}  // namespace norb::shell
