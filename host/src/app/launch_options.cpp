/*
 * Sorts the command line and three environment values into LaunchOptions; an empty dev URL or
 * screenshot path counts as not set.
 */
#include "app/launch_options.hpp"

namespace norb {

LaunchOptions parse_launch_options(const std::vector<std::string>& argv_without_program,
                                   const std::optional<std::string>& dev_url_env,
                                   const std::optional<std::string>& bench_env,
                                   const std::optional<std::string>& screenshot_env) {
  LaunchOptions options;
  for (const auto& argument : argv_without_program) {
    if (argument == "--automation") {
      options.automation = true;
    } else {
      options.arguments.push_back(argument);
    }
  }
  if (dev_url_env && !dev_url_env->empty()) {
    std::string url = *dev_url_env;
    // Dropping the trailing slashes and then adding one gives the same URL whether the value ended
    // in none, one or several.
    while (!url.empty() && url.back() == '/') {
      url.pop_back();
    }
    options.dev_url = url + "/";
  }
  // Only the exact text "1" turns the markers on; "true" does not.
  options.bench_markers = bench_env && *bench_env == "1";
  if (screenshot_env && !screenshot_env->empty()) {
    options.screenshot_path = *screenshot_env;
  }
  return options;
}

}  // namespace norb
