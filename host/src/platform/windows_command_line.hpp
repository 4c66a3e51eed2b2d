#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Command lines and scripts of the programs the Windows host starts. Pure
// (UTF-8 in, UTF-8 out), so the exact forms are tested on every platform.
namespace norb::platform::windows_cmd {

// The Windows system folder: SystemRoot + "\System32", or the default install
// location when SystemRoot is not set.
std::string system_folder(const std::optional<std::string>& system_root);

// One argument quoted the way the C runtime's parser reads it back.
std::string quote_argument(std::string_view argument);

// Program and arguments joined into one command line, each quoted as needed.
std::string command_line(const std::vector<std::string>& argv);

std::vector<std::string> netstat_argv(const std::string& system_folder);
std::vector<std::string> tasklist_argv(const std::string& system_folder, std::uint32_t pid);
std::vector<std::string> taskkill_argv(const std::string& taskkill, std::uint32_t pid);

// `cmd /C start "" <target>`: the empty string is the window title `start`
// expects; the target is one argument.
std::vector<std::string> system_handler_argv(const std::string& cmd, std::string_view target);

// `explorer /select,"<path>"`, the select switch passed raw (Explorer does not
// follow the C runtime's quoting rules); forward slashes become backslashes.
std::string reveal_command_line(const std::string& explorer, std::string_view path);

// Text for a single-quoted PowerShell string: every quote PowerShell reads as a single quote
// ("'" and the curly quotes U+2018 to U+201B) doubled.
std::string powershell_single_quoted(std::string_view text);

// The updater helper: wait for the program to exit, run the installer, start
// the program again.
std::string updater_script(std::uint32_t pid, std::string_view installer, std::string_view program);

// PowerShell location and arguments for the updater helper.
std::string powershell_path(const std::optional<std::string>& system_root);
std::vector<std::string> updater_argv(const std::optional<std::string>& system_root,
                                      const std::string& script);

}  // namespace norb::platform::windows_cmd
