#pragma once

#include <functional>

#include "bridge/command_registry.hpp"
#include "spelling/spell_checker.hpp"

namespace norb {

// spell_load, spell_check and spell_suggest: on worker threads, since loading
// the dictionary and finding suggestions take a while. `on_load` runs (on the
// worker) whenever the page asks for the dictionary.
void register_spelling_commands(CommandRegistry& registry, spelling::SpellChecker& checker,
                                std::function<void()> on_load);

}  // namespace norb
