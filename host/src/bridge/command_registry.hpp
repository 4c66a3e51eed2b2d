#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "core/json.hpp"
#include "core/result.hpp"

namespace norb {

// Who made a call: the label of the calling window ("main", "versions", "testlive").
struct CallContext {
  std::string window_label;
};

// Main-thread commands run one at a time as they arrive; worker commands run as
// tasks on the shell's worker threads and must only touch mutex-guarded state.
enum class CommandThread { Main, Worker };

using CommandHandler = std::function<Result<Json>(const Json& args, const CallContext& ctx)>;

struct Command {
  CommandThread thread = CommandThread::Main;
  CommandHandler handler;
};

// The one table of host commands the UI may call by name.
class CommandRegistry {
 public:
  void add(const std::string& name, CommandThread thread, CommandHandler handler);
  [[nodiscard]] const Command* find(const std::string& name) const;
  [[nodiscard]] std::size_t size() const { return commands_.size(); }

 private:
  std::map<std::string, Command, std::less<>> commands_;
};

// Reads an optional typed argument; a missing or null key gives nullopt, a wrong type an error.
template <class T>
Result<std::optional<T>> optional_arg(const Json& args, const char* key) {
  if (!args.is_object() || !args.contains(key) || args.at(key).is_null()) {
    return std::optional<T>{};
  }
  try {
    return std::optional<T>{args.at(key).get<T>()};
  } catch (const Json::exception&) {
    return Error{std::string("invalid args `") + key + "`"};
  }
}

// Reads a required typed argument; missing or mistyped gives an error naming the key.
template <class T>
Result<T> required_arg(const Json& args, const char* key) {
  auto value = optional_arg<T>(args, key);
  if (!value) {
    return value.error();
  }
  if (!value.value()) {
    return Error{std::string("missing required key `") + key + "`"};
  }
  return std::move(*value.value());
}

}  // namespace norb
