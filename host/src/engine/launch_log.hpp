#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace norb {

inline constexpr std::string_view kLaunchLogName = "sidecar-launch.log";

// The supervisor's plain-text log: each message goes to standard error and is
// appended as one line to sidecar-launch.log in the app data directory (the
// temporary directory when that cannot be resolved). Never fails.
class LaunchLog {
 public:
  using DirResolver = std::function<std::optional<std::filesystem::path>()>;

  // Resolves the app data directory of this program.
  LaunchLog();
  explicit LaunchLog(DirResolver app_data_dir);

  void write(std::string_view message) const;

 private:
  DirResolver app_data_dir_;
};

}  // namespace norb
