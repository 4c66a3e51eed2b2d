#pragma once

#include <optional>
#include <string>
#include <vector>

namespace norb {

struct LaunchOptions {
  bool automation = false;             // started by WebKitWebDriver
  std::optional<std::string> dev_url;  // NORB_DEV_URL: load the UI from a dev server
  bool bench_markers = false;          // NORB_BENCH_MARKERS=1
  std::optional<std::string>
      screenshot_path;                 // NORB_SCREENSHOT: PNG of the main window once loaded
  std::vector<std::string> arguments;  // everything else, in order (deep links among them)
};

LaunchOptions parse_launch_options(const std::vector<std::string>& argv_without_program,
                                   const std::optional<std::string>& dev_url_env,
                                   const std::optional<std::string>& bench_env,
                                   const std::optional<std::string>& screenshot_env);

}  // namespace norb
