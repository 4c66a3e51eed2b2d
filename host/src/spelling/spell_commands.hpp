#pragma once

#include "bridge/command_registry.hpp"
#include "spelling/spell_checker.hpp"

namespace norb {

// spell_load, spell_check and spell_suggest: on worker threads, since loading
// the dictionary and finding suggestions take a while.
void register_spelling_commands(CommandRegistry& registry, spelling::SpellChecker& checker);

}  // namespace norb
