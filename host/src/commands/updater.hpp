#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "core/result.hpp"
#include "platform/process.hpp"

namespace norb {

// What the update hand-off needs to know about the running program.
struct UpdaterContext {
  std::function<Result<std::filesystem::path>()> app_data_dir;
  std::function<Result<std::filesystem::path>()> current_executable;
  platform::ProcessId process_id = 0;
};

// The installer kind of this platform: a Windows installer program, on Linux
// a self-extracting `.run` installer.
#ifdef _WIN32
inline constexpr std::string_view kInstallerExtension = ".exe";
inline constexpr std::string_view kRefusedInstallerKind = "Refused: installer is not an .exe";
#else
inline constexpr std::string_view kInstallerExtension = ".run";
inline constexpr std::string_view kRefusedInstallerKind = "Refused: installer is not a .run";
#endif

// Whether `child` lies inside `folder`, comparing whole path components.
bool path_is_inside(const std::filesystem::path& child, const std::filesystem::path& folder);

// `run_updater`: checks that the installer is a file of the platform's
// installer kind inside the updates folder (after resolving links and ".."),
// then starts the detached helper that installs it once this program has
// exited and starts the program again.
Status run_updater(const std::string& installer_path, const UpdaterContext& context);

}  // namespace norb
