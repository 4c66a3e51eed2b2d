#pragma once

// The environment a terminal's shell gets on Windows. Pure functions with no
// system calls, so they are built and tested on every platform.

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace norb::platform::windows_env {

using Entry = std::pair<std::wstring, std::wstring>;

// Entries of a block of "NAME=VALUE" strings, each NUL-terminated, ending with
// an empty string. Names may begin with '=' (the per-drive folders).
std::vector<Entry> parse_block(std::wstring_view block);

// The host's environment overlaid with the machine-wide and then the user's
// stored variables; a later layer replaces same-named variables (names compare
// case-insensitively). Path is the exception: the user's Path is appended to
// the machine's, as Windows does at sign-in, because the user's Path alone
// lacks the system folders.
std::vector<Entry> merge(std::vector<Entry> host, std::span<const Entry> machine,
                         std::span<const Entry> user);

// A block for CreateProcess, sorted by name case-insensitively as Windows expects.
std::wstring make_block(std::span<const Entry> entries);

}  // namespace norb::platform::windows_env
