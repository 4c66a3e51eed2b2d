#pragma once

#include "bridge/command_registry.hpp"

namespace norb::shell {

class AppShell;

// Open and save dialogs, and the clipboard, for the pages.
void register_dialog_commands(CommandRegistry& registry, AppShell& shell);

}  // namespace norb::shell
