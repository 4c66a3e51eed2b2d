/*
 * Implements the host commands that open, reveal and write files, read log tails, raise the native
 * context menu and run the updater. register_system_commands ties each name to a handler on the
 * main thread. A handler reads its arguments from the JSON, returns an Error at the first check
 * that fails, and otherwise calls the platform layer or an injected function, whose Status
 * null_or_error turns into the result. Handlers that need the program's surroundings share one
 * constant SystemCommandDeps.
 */
#include "commands/system_commands.hpp"

#include <fstream>
#include <utility>

#include "app/identity.hpp"
#include "commands/guard.hpp"
#include "commands/updater.hpp"
#include "platform/desktop.hpp"
#include "platform/path_text.hpp"
#include "platform/paths.hpp"
#include "platform/process.hpp"
#include "text/utf8_lossy.hpp"

namespace norb {
namespace {

constexpr std::string_view kAllowedSchemes[] = {"http://", "https://", "file://"};

// The result is a view into the argument and must not outlive it. Text of white space alone gives
// an empty view.
std::string_view trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\r\v\f";
  const std::size_t start = text.find_first_not_of(kSpace);
  if (start == std::string_view::npos) {
    return {};
  }
  return text.substr(start, text.find_last_not_of(kSpace) - start + 1);
}

// Guards, then hands the target to the system handler.
Status open_guarded(const std::string& target) {
  if (auto refusal = guard_target(target)) {
    return Error{*refusal};
  }
  // guard_target judges the text alone, so the platform is asked as well before the target is
  // opened.
  if (platform::could_launch_program(target)) {
    return Error{std::string(kRefusedExecutable)};
  }
  return platform::open_with_system_handler(target);
}

// A Status carries no value, so success is reported as JSON null, which encode_reply still wraps
// with ok set to true.
Result<Json> null_or_error(const Status& status) {
  if (!status) {
    return status.error();
  }
  return Json(nullptr);
}

Result<Json> open_in_browser(const Json& args) {
  auto url = required_arg<std::string>(args, "url");
  if (!url) {
    return url.error();
  }
  const std::string lowered = lower_for_ascii_match(trim(url.value()));
  bool allowed = false;
  for (std::string_view scheme : kAllowedSchemes) {
    allowed = allowed || lowered.starts_with(scheme);
  }
  if (!allowed) {
    return Error{"Refused to open URL with disallowed scheme: " + url.value()};
  }
  return null_or_error(open_guarded(url.value()));
}

Result<Json> open_path(const Json& args) {
  auto path = required_arg<std::string>(args, "path");
  if (!path) {
    return path.error();
  }
  return null_or_error(open_guarded(path.value()));
}

Result<Json> reveal_path(const Json& args) {
  auto path = required_arg<std::string>(args, "path");
  if (!path) {
    return path.error();
  }
  // guard_target is not used here: a path that ends in ".exe" or holds "&" is accepted, and only
  // control characters and the double quote are refused.
  if (has_control_character(path.value())) {
    return Error{"Refused: path contains control characters"};
  }
  if (path.value().find('"') != std::string::npos) {
    return Error{"Refused: path contains a quote character"};
  }
  return null_or_error(platform::reveal_in_file_manager(path.value()));
}

Result<Json> open_in_notepad(const Json& args) {
  auto path = required_arg<std::string>(args, "path");
  if (!path) {
    return path.error();
  }
#ifdef _WIN32
  // Notepad only reads the file.
  return null_or_error(platform::open_in_text_editor(path.value()));
#else
  // Here the file's own handler opens it, which may run it: guard as for open_path.
  if (auto refusal = guard_target(path.value())) {
    return Error{*refusal};
  }
  if (platform::could_launch_program(path.value())) {
    return Error{std::string(kRefusedExecutable)};
  }
  return null_or_error(platform::open_in_text_editor(path.value()));
#endif
}

Result<Json> write_file_bytes(const Json& args) {
  auto path = required_arg<std::string>(args, "path");
  if (!path) {
    return path.error();
  }
  auto contents = required_arg<Json>(args, "contents");
  if (!contents) {
    return contents.error();
  }
  if (!contents.value().is_array()) {
    return Error{"invalid args `contents`"};
  }
  std::vector<std::uint8_t> bytes;
  bytes.reserve(contents.value().size());
  for (const Json& value : contents.value()) {
    // The type is tested first because get would throw on a string. 3.0 is refused as a float, and
    // an unsigned number too large for int64 turns negative and is refused as well. One bad
    // element, such as 256, ends the call before the file is touched.
    if (!value.is_number_integer() || value.get<std::int64_t>() < 0 ||
        value.get<std::int64_t>() > 255) {
      return Error{"invalid args `contents`"};
    }
    bytes.push_back(static_cast<std::uint8_t>(value.get<std::int64_t>()));
  }
  return null_or_error(platform::write_file(platform::path_from_utf8(path.value()), bytes));
}

Result<Json> read_crash_logs(const SystemCommandDeps& deps) {
  // Both keys are in every reply; a tail stays empty when the data folder is unknown or its log
  // cannot be read.
  Json result{{"server_tail", ""}, {"launch_tail", ""}};
  auto app_data = deps.app_data_dir();
  if (!app_data) {
    return result;
  }
  result["server_tail"] = read_tail(app_data.value() / "data" / "server.log", kServerLogTail);
  result["launch_tail"] = read_tail(app_data.value() / "sidecar-launch.log", kLaunchLogTail);
  return result;
}

}  // namespace

std::string read_tail(const std::filesystem::path& path, std::size_t limit) {
  // Opening at the end makes tellg return the file's size.
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) {
    return {};
  }
  const std::streamoff size = file.tellg();
  if (size < 0) {
    return {};
  }
  const auto length = static_cast<std::size_t>(size);
  // With a limit of 100, a 250-byte file is read from offset 150, and a 60-byte file from 0 as a
  // whole.
  const std::size_t start = length > limit ? length - limit : 0;
  if (!file.seekg(static_cast<std::streamoff>(start))) {
    return {};
  }
  std::string bytes(length - start, '\0');
  // If the file has shrunk since it was measured, the read comes up short and the result is empty.
  if (!file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
    return {};
  }
  // The cut may fall inside a multi-byte character, so the bytes are decoded leniently.
  return text::utf8_lossy(bytes);
}

SystemCommandDeps system_command_deps_for_this_program(std::function<Status()> context_click) {
  SystemCommandDeps deps;
  // The folder and the executable are looked up at each call, while the process id is taken once,
  // here.
  deps.app_data_dir = []() -> Result<std::filesystem::path> {
    if (auto dir = platform::app_data_dir(identity::kIdentifier)) {
      return *dir;
    }
    return Error{"the user's data folder is unknown"};
  };
  deps.context_click = std::move(context_click);
  deps.current_executable = [] { return platform::current_executable(); };
  deps.process_id = platform::current_process_id();
  return deps;
}

void register_system_commands(CommandRegistry& registry, SystemCommandDeps deps) {
  // The handlers stay in the registry after this function returns, so they hold the dependencies
  // by shared ownership.
  const auto shared = std::make_shared<const SystemCommandDeps>(std::move(deps));
  // Drops the CallContext, which none of these handlers needs. Only the handler is copied into the
  // stored function; the reference to the registry is used just during registration.
  const auto add = [&registry](const char* name, auto handler) {
    registry.add(name, CommandThread::Main,
                 [handler](const Json& args, const CallContext&) { return handler(args); });
  };
  add("open_in_browser", open_in_browser);
  add("open_path", open_path);
  add("reveal_path", reveal_path);
  add("open_in_notepad", open_in_notepad);
  add("write_file_bytes", write_file_bytes);
  add("read_crash_logs", [shared](const Json&) { return read_crash_logs(*shared); });
  add("native_context_menu", [shared](const Json&) -> Result<Json> {
    // Calling an empty std::function would throw, so a missing callback is answered with an error.
    if (!shared->context_click) {
      return Error{"SendInput failed"};
    }
    return null_or_error(shared->context_click());
  });
  add("run_updater", [shared](const Json& args) -> Result<Json> {
    auto installer = required_arg<std::string>(args, "installerPath");
    if (!installer) {
      return installer.error();
    }
    return null_or_error(run_updater(
        installer.value(),
        UpdaterContext{shared->app_data_dir, shared->current_executable, shared->process_id}));
  });
}

}  // namespace norb
