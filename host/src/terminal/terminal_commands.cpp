/*
 * Connects the page's terminal calls to the TerminalManager. Each handler checks its JSON
 * arguments, returns the first error it meets, and otherwise forwards plain values to the manager.
 * The thread named at registration matters: input must keep the order of the calls, while work
 * that can take time goes to a worker. The handlers hold references to the manager and the event
 * sink, not copies.
 */
#include "terminal/terminal_commands.hpp"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>

namespace norb {
namespace {

// Column and row counts are unsigned 16-bit integers; anything else is refused
// rather than wrapped.
Result<std::uint16_t> size_arg(const Json& args, const char* key) {
  // Fetched as raw Json so that the number's kind and range are checked here, before any
  // narrowing. 65535 passes, while 65536, -1, 80.5 and "80" all end in the error at the bottom.
  auto value = required_arg<Json>(args, key);
  if (!value) {
    return value.error();
  }
  const Json& number = value.value();
  constexpr auto kMax = std::numeric_limits<std::uint16_t>::max();
  if (number.is_number_unsigned() && number.get<std::uint64_t>() <= kMax) {
    return static_cast<std::uint16_t>(number.get<std::uint64_t>());
  }
  // The JSON library keeps signed and unsigned integers apart, and a non-negative value may be
  // stored as signed, so the test above alone would refuse it. The sign is tested before the value
  // is narrowed.
  if (number.is_number_integer() && number.get<std::int64_t>() >= 0 &&
      number.get<std::int64_t>() <= kMax) {
    return static_cast<std::uint16_t>(number.get<std::int64_t>());
  }
  return Error{std::string("invalid args `") + key + "`"};
}

struct SizeArgs {
  std::uint16_t cols = 0;
  std::uint16_t rows = 0;
};

Result<SizeArgs> size_args(const Json& args) {
  auto cols = size_arg(args, "cols");
  if (!cols) {
    return cols.error();
  }
  auto rows = size_arg(args, "rows");
  if (!rows) {
    return rows.error();
  }
  return SizeArgs{cols.value(), rows.value()};
}

// Leaves the window empty, since it is not an argument; the caller fills it in. An absent cwd or
// shell is no error and stays empty for the manager to settle, but one of the wrong kind is
// refused.
Result<TerminalSpawnRequest> spawn_request(const Json& args) {
  auto id = required_arg<std::string>(args, "id");
  if (!id) {
    return id.error();
  }
  auto cwd = optional_arg<std::string>(args, "cwd");
  if (!cwd) {
    return cwd.error();
  }
  auto size = size_args(args);
  if (!size) {
    return size.error();
  }
  auto shell = optional_arg<std::string>(args, "shell");
  if (!shell) {
    return shell.error();
  }
  return TerminalSpawnRequest{std::move(id.value()), std::move(cwd.value()),   size.value().cols,
                              size.value().rows,     std::move(shell.value()), std::string()};
}

// Turns a success without a value into JSON null, which is what the page receives.
Result<Json> null_or_error(const Status& status) {
  if (!status) {
    return status.error();
  }
  return Json(nullptr);
}

}  // namespace

void register_terminal_commands(CommandRegistry& registry, TerminalManager& terminals,
                                EventSink& events) {
  registry.add("terminal_spawn", CommandThread::Worker,
               [&terminals, &events](const Json& args, const CallContext& ctx) -> Result<Json> {
                 auto request = spawn_request(args);
                 if (!request) {
                   return request.error();
                 }
                 // The window comes from the call's context rather than from the page's arguments,
                 // so the session's output goes to the window that asked for it.
                 request.value().window = ctx.window_label;
                 return null_or_error(terminals.spawn(request.value(), events));
               });

  // On the main thread, which takes calls in the order the page made them: the
  // session's own writer then keeps that order. Queuing never blocks.
  registry.add("terminal_write", CommandThread::Main,
               [&terminals](const Json& args, const CallContext&) -> Result<Json> {
                 auto id = required_arg<std::string>(args, "id");
                 if (!id) {
                   return id.error();
                 }
                 auto data = required_arg<std::string>(args, "data");
                 if (!data) {
                   return data.error();
                 }
                 // Gives no sign of whether the session exists: input for an id that has already
                 // ended is dropped and the page still gets null.
                 terminals.write(id.value(), data.value());
                 return Json(nullptr);
               });

  // Only lowers a count and perhaps wakes a reader, so it is light enough for the main thread.
  registry.add("terminal_ack", CommandThread::Main,
               [&terminals](const Json& args, const CallContext&) -> Result<Json> {
                 auto id = required_arg<std::string>(args, "id");
                 if (!id) {
                   return id.error();
                 }
                 auto bytes = required_arg<Json>(args, "bytes");
                 if (!bytes) {
                   return bytes.error();
                 }
                 // A negative count must be refused before the cast: -1 would become the largest
                 // size_t, and the gate would take the whole backlog as acknowledged.
                 if (!bytes.value().is_number_integer() || bytes.value().get<std::int64_t>() < 0) {
                   return Error{"invalid args `bytes`"};
                 }
                 terminals.acknowledge(id.value(),
                                       static_cast<std::size_t>(bytes.value().get<std::int64_t>()));
                 return Json(nullptr);
               });

  registry.add(
      "terminal_resize", CommandThread::Worker,
      [&terminals](const Json& args, const CallContext&) -> Result<Json> {
        auto id = required_arg<std::string>(args, "id");
        if (!id) {
          return id.error();
        }
        // The size passes the same checks as in a spawn, so a resize cannot wrap a count either.
        auto size = size_args(args);
        if (!size) {
          return size.error();
        }
        return null_or_error(terminals.resize(id.value(), size.value().cols, size.value().rows));
      });

  // The interrupt character joins the keystrokes in order, so it is queued from
  // the main thread too; ending processes (Windows) waits, so it runs on a worker.
  registry.add("terminal_interrupt",
               platform::interrupts_by_character() ? CommandThread::Main : CommandThread::Worker,
               [&terminals](const Json& args, const CallContext&) -> Result<Json> {
                 auto id = required_arg<std::string>(args, "id");
                 if (!id) {
                   return id.error();
                 }
                 // The answer is a boolean, not null: whether something was running in the shell
                 // to interrupt.
                 return Json(terminals.interrupt(id.value()));
               });

  registry.add("terminal_kill", CommandThread::Worker,
               [&terminals](const Json& args, const CallContext&) -> Result<Json> {
                 auto id = required_arg<std::string>(args, "id");
                 if (!id) {
                   return id.error();
                 }
                 // Killing an id that is not in the map does nothing and still answers null, so
                 // the page may repeat the call.
                 terminals.kill(id.value());
                 return Json(nullptr);
               });
}

}  // namespace norb
