#pragma once

// The environment as Windows stores it, for programs that should see variables
// changed since the host started.
#include <string>
#include <vector>

#include "platform/windows_environment.hpp"

namespace norb::platform {

// The host's own environment block, parsed.
std::vector<windows_env::Entry> host_environment();

// The host's environment refreshed with the machine's and then the user's
// stored variables (the registry's Environment keys), as a sorted block for
// CreateProcess: a terminal's shell sees a PATH extended by a tool installed
// since the program started.
std::wstring shell_environment_block();

}  // namespace norb::platform
