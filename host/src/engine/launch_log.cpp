/*
 * Writes each message to standard error first and then to a log file, so the message still reaches
 * the first when no folder can be found for the second.
 */
#include "engine/launch_log.hpp"

#include <cstdio>
#include <fstream>
#include <string>
#include <utility>

#include "app/identity.hpp"
#include "platform/paths.hpp"

namespace norb {

LaunchLog::LaunchLog() : LaunchLog([] { return platform::app_data_dir(identity::kIdentifier); }) {}

LaunchLog::LaunchLog(DirResolver app_data_dir) : app_data_dir_(std::move(app_data_dir)) {}

void LaunchLog::write(std::string_view message) const {
  const std::string line = std::string(message) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);

  // Resolved anew on each write; an empty resolver counts as no directory.
  std::optional<std::filesystem::path> dir = app_data_dir_ ? app_data_dir_() : std::nullopt;
  std::error_code error;
  if (!dir) {
    dir = std::filesystem::temp_directory_path(error);
    if (error) {
      return;
    }
  }
  std::filesystem::create_directories(*dir, error);
  // Opened and closed per message in append mode, so earlier lines are kept.
  std::ofstream file(*dir / kLaunchLogName, std::ios::binary | std::ios::app);
  if (file) {
    file << line;
  }
}

}  // namespace norb
