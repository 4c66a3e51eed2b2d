/*
 * Hands targets, files and the updater script to Windows programs, and sends a right click to the
 * desktop. Each launch gets its command line from windows_cmd as UTF-8, widens it and passes it to
 * win::start_detached, whose Status goes back to the caller.
 */
#include <windows.h>

#include "platform/desktop.hpp"
#include "platform/path_text.hpp"
#include "platform/windows/win_util.hpp"
#include "platform/windows_command_line.hpp"

namespace norb::platform {
namespace {

std::string system_folder() { return windows_cmd::system_folder(win::system_root()); }

std::string windows_folder() {
  wchar_t buffer[MAX_PATH];
  const UINT length = GetWindowsDirectoryW(buffer, MAX_PATH);
  // Zero is a failure, and a length of MAX_PATH or more is the size needed for a path that did not
  // fit. The buffer holds nothing usable in either case.
  if (length == 0 || length >= MAX_PATH) {
    return "C:\\Windows";
  }
  return win::narrow(std::wstring_view(buffer, length));
}

// The system's own copies are named in full, so a program of the same name in
// the current folder is never picked up instead.
Status start(const std::vector<std::string>& argv, DWORD creation_flags = CREATE_NO_WINDOW) {
  return win::start_detached(win::widen(argv.front()), win::widen(windows_cmd::command_line(argv)),
                             creation_flags);
}

}  // namespace

bool could_launch_program(std::string_view /*target*/) { return false; }

Status open_with_system_handler(std::string_view target) {
  return start(windows_cmd::system_handler_argv(system_folder() + "\\cmd.exe", target));
}

Status reveal_in_file_manager(std::string_view path) {
  const std::string explorer = windows_folder() + "\\explorer.exe";
  // reveal_command_line returns a finished command line, so this goes round start(), which would
  // build one from an argument vector.
  return win::start_detached(win::widen(explorer),
                             win::widen(windows_cmd::reveal_command_line(explorer, path)),
                             CREATE_NO_WINDOW);
}

Status open_in_text_editor(std::string_view path) {
  return start({system_folder() + "\\notepad.exe", std::string(path)});
}

Status start_updater_helper(ProcessId wait_pid, const std::filesystem::path& installer,
                            const std::filesystem::path& program) {
  // Read once, so that updater_argv and the choice of application name below agree on whether the
  // root is known.
  const auto root = win::system_root();
  const std::string script =
      windows_cmd::updater_script(wait_pid, path_utf8(installer), path_utf8(program));
  const std::vector<std::string> argv = windows_cmd::updater_argv(root, script);
  // Without SystemRoot the bare name is found through the search path.
  return win::start_detached(root ? win::widen(argv.front()) : std::wstring(),
                             win::widen(windows_cmd::command_line(argv)),
                             CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP);
}

Status send_right_click() {
  // The zeroed fields leave the pointer where it is, so the click lands at its current position.
  // Sending press and release in one call keeps other input from coming between them.
  INPUT inputs[2] = {};
  inputs[0].type = INPUT_MOUSE;
  inputs[0].mi.dwFlags = MOUSEEVENTF_RIGHTDOWN;
  inputs[1].type = INPUT_MOUSE;
  inputs[1].mi.dwFlags = MOUSEEVENTF_RIGHTUP;
  if (SendInput(2, inputs, sizeof(INPUT)) < 2) {
    return Error{"SendInput failed"};
  }
  return Ok{};
}

}  // namespace norb::platform
