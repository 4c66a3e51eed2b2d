#pragma once

#include "bridge/command_registry.hpp"
#include "bridge/event_sink.hpp"
#include "terminal/terminal_manager.hpp"

namespace norb {

// Registers terminal_spawn, terminal_write, terminal_ack, terminal_resize,
// terminal_interrupt and terminal_kill. `terminals` and `events` must
// outlive the registry's use of them, and `events` must outlive `terminals`.
void register_terminal_commands(CommandRegistry& registry, TerminalManager& terminals,
                                EventSink& events);

}  // namespace norb
