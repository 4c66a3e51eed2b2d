/*
 * Keeps the commands in a std::map, whose elements stay in place, so a pointer from find remains
 * valid while later commands are added.
 */
#include "bridge/command_registry.hpp"

#include <stdexcept>
#include <utility>

namespace norb {

void CommandRegistry::add(const std::string& name, CommandThread thread, CommandHandler handler) {
  auto [it, inserted] = commands_.emplace(name, Command{thread, std::move(handler)});
  if (!inserted) {
    throw std::logic_error("host command registered twice: " + name);
  }
}

const Command* CommandRegistry::find(const std::string& name) const {
  auto it = commands_.find(name);
  return it == commands_.end() ? nullptr : &it->second;
}

}  // namespace norb
