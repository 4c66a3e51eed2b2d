/*
 * Reads environment variables and derives the per-user data directory and the running binary's
 * path from them and from /proc, returning an empty optional when there is no answer.
 */
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <string>

#include "platform/paths.hpp"

namespace norb::platform {

std::optional<std::string> env_var(const char* name) {
  const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe)
  if (value == nullptr) {
    return std::nullopt;
  }
  return std::string(value);
}

std::optional<std::filesystem::path> app_data_dir(std::string_view identifier) {
  std::filesystem::path base;
  // An unset, empty or relative XDG_DATA_HOME falls through to HOME: with HOME=/home/u and
  // identifier app the result is /home/u/.local/share/app.
  if (auto xdg = env_var("XDG_DATA_HOME"); xdg && !xdg->empty() && xdg->front() == '/') {
    base = *xdg;
  } else if (auto home = env_var("HOME"); home && !home->empty()) {
    base = std::filesystem::path(*home) / ".local" / "share";
  } else {
    return std::nullopt;
  }
  return base / std::string(identifier);
}

std::optional<std::filesystem::path> executable_path() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    return std::nullopt;
  }
  return path;
}

}  // namespace norb::platform
