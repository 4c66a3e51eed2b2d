#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "bridge/command_registry.hpp"
#include "core/result.hpp"

namespace norb {

inline constexpr std::size_t kServerLogTail = 60000;
inline constexpr std::size_t kLaunchLogTail = 8000;

struct SystemCommandDeps {
  // This program's app data directory.
  std::function<Result<std::filesystem::path>()> app_data_dir;
  // A right click at the pointer, so the webview opens its own context menu.
  std::function<Status()> context_click;
  // The running program, for the update hand-off.
  std::function<Result<std::filesystem::path>()> current_executable;
  std::uint32_t process_id = 0;
};

// Deps for this program run; the shell supplies the synthesised right click
// (on Windows `platform::send_right_click`).
SystemCommandDeps system_command_deps_for_this_program(std::function<Status()> context_click);

// Registers open_in_browser, open_path, reveal_path, open_in_notepad,
// write_file_bytes, read_crash_logs, native_context_menu and run_updater.
void register_system_commands(CommandRegistry& registry, SystemCommandDeps deps);

// The last `limit` bytes of a file as text (invalid UTF-8 replaced); empty
// when the file cannot be read.
std::string read_tail(const std::filesystem::path& path, std::size_t limit);

}  // namespace norb
