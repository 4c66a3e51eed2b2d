#pragma once

#include <filesystem>
#include <string_view>

#include "core/result.hpp"
#include "platform/process.hpp"

// Handing files, folders and addresses to the desktop. Programs started here
// are detached: no handle is kept and nothing is waited for.
namespace norb::platform {

// Opens a file, folder or URL with the user's handler (Windows `cmd /C start`,
// Linux `xdg-open`); the target reaches it as one argument.
Status open_with_system_handler(std::string_view target);

// Whether handing `target` to the system handler could start a program even
// though its name passed the extension test. Linux: a local file that is a
// desktop entry or has an execute bit. Windows: never (the extension test
// covers what the handler runs).
bool could_launch_program(std::string_view target);

// Shows `path` selected in the file manager (Windows Explorer; Linux the
// desktop's file-manager interface, else the containing folder).
Status reveal_in_file_manager(std::string_view path);

// Opens `path` in a plain text editor (Windows Notepad; Linux the handler of
// the file, as there is no editor every desktop has).
Status open_in_text_editor(std::string_view path);

// Starts the updater helper: it waits for `wait_pid` to end, pauses 800 ms,
// runs `installer` with "/P" and waits for it, then starts `program`.
Status start_updater_helper(ProcessId wait_pid, const std::filesystem::path& installer,
                            const std::filesystem::path& program);

#ifdef _WIN32
// Right button down and up at the pointer, in one SendInput call.
Status send_right_click();
#endif

}  // namespace norb::platform
