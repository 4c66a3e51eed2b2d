#pragma once

#include "bridge/command_registry.hpp"

namespace norb::shell {

class AppShell;

// Window operations the pages may call: on the calling window, or on another
// window named by an optional `label` argument.
void register_window_commands(CommandRegistry& registry, AppShell& shell);

}  // namespace norb::shell
