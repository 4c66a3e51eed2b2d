#pragma once

#include <string>
#include <string_view>

// Freedesktop desktop entries and mimeapps.list, for registering the program
// as the handler of its URL scheme. Pure text functions.
namespace norb::platform::desktop_entry {

// One argument of an Exec key, quoted when it holds a reserved character and
// escaped for the key's string value (so "\" ends up doubled twice).
std::string exec_argument(std::string_view argument);

// A hidden application entry that opens `scheme` URLs with `program`.
std::string url_handler_entry(std::string_view display_name, std::string_view program,
                              std::string_view scheme);

// `mimeapps` with `mime_type` set to `desktop_id` under [Default Applications];
// every other line is kept.
std::string with_default_handler(std::string_view mimeapps, std::string_view mime_type,
                                 std::string_view desktop_id);

}  // namespace norb::platform::desktop_entry
