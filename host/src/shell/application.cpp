#include "shell/application.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "app/identity.hpp"
#include "app/launch_options.hpp"
#include "bridge/command_registry.hpp"
#include "commands/system_commands.hpp"
#include "credentials/credential_commands.hpp"
#include "deep_link/deep_links.hpp"
#include "engine/engine_supervisor.hpp"
#include "engine/launch_log.hpp"
#include "engine/sidecar.hpp"
#include "platform/graphics.hpp"
#include "platform/orphan_guard.hpp"
#include "platform/paths.hpp"
#include "platform/process.hpp"
#include "platform/single_instance.hpp"
#include "platform/url_scheme.hpp"
#include "session/session_mark.hpp"
#include "shell/app_shell.hpp"
#include "shell/dialog_commands.hpp"
#include "shell/display_loss.hpp"
#include "shell/shell_loop.hpp"
#include "shell/window_commands.hpp"
#include "spelling/spell_commands.hpp"
#include "terminal/terminal_commands.hpp"
#include "terminal/terminal_manager.hpp"

namespace norb::shell {

namespace {

WindowSpec main_window_spec() {
  WindowSpec spec;
  spec.label = "main";
  spec.title = std::string(identity::kProductName);
  spec.width = 1280;
  spec.height = 800;
  spec.min_width = 900;
  spec.min_height = 600;
  return spec;
}

// Only for benchmarks: start-up markers, and a byte stream to measure how fast
// host events reach the page.
void register_bench_commands(CommandRegistry& commands, EventSink& events,
                             TerminalManager& terminals) {
  // The most output of a session ever sent to its page and not yet acknowledged.
  commands.add("bench_terminal_backlog", CommandThread::Main,
               [&terminals](const Json& args, const CallContext&) -> Result<Json> {
                 auto peak = terminals.peak_backlog(args.value("id", ""));
                 return peak ? Json(*peak) : Json(nullptr);
               });
  commands.add("bench_mark", CommandThread::Main,
               [](const Json& args, const CallContext&) -> Result<Json> {
                 std::fprintf(stderr, "%s\n", args.value("name", "mark").c_str());
                 std::fflush(stderr);
                 return Json(nullptr);
               });
  commands.add("bench_emit_bytes", CommandThread::Worker,
               [&events](const Json& args, const CallContext&) -> Result<Json> {
                 const auto total = args.value("total", std::size_t{0});
                 const auto chunk = std::max<std::size_t>(1, args.value("chunk", 8192));
                 std::vector<std::uint8_t> bytes(chunk);
                 for (std::size_t i = 0; i < chunk; ++i) {
                   bytes[i] = static_cast<std::uint8_t>(i & 0xFFU);
                 }
                 for (std::size_t sent = 0; sent < total; sent += chunk) {
                   events.emit_bytes("bench:data", {{"id", "bench"}},
                                     std::span(bytes).first(std::min(chunk, total - sent)));
                 }
                 events.emit("bench:end", {{"id", "bench"}});
                 return Json(nullptr);
               });
}

std::string current_directory() {
  std::error_code error;
  auto cwd = std::filesystem::current_path(error);
  return error ? std::string() : cwd.string();
}

void focus_main_window(AppShell& shell) {
  if (WebWindow* main = shell.find_window("main")) {
    main->unminimize();
    main->focus();
  }
}

// Later launches of the program arrive here while the first copy runs.
void take_forwarded_launches(platform::SingleInstance& instance, AppShell& shell) {
  for (const auto& launch : instance.accept_pending()) {
    deliver_forwarded_launch(
        launch, [&shell] { focus_main_window(shell); }, shell);
  }
}

// Runs once the main window exists: the Engine, then the deep-link scheme.
void startup_step(Sidecar& sidecar, const LaunchLog& launch_log, const Endpoints& endpoints,
                  bool other_copy_may_run, platform::OrphanGuard* orphan_guard) {
  EngineSupervisorConfig config = engine_config_for_this_program(std::nullopt);
  config.port = endpoints.engine_port;
  config.platform_url = endpoints.platform_url;
  config.other_copy_may_run = other_copy_may_run;
  if (orphan_guard != nullptr) {
    config.guard_engine = [orphan_guard](const platform::ChildProcess& engine) {
      return orphan_guard->watch(engine);
    };
  }
  EngineSupervisor(std::move(config), sidecar, launch_log).start();
  auto program = platform::current_executable();
  Status registered =
      program ? platform::register_url_scheme({std::string(identity::kDeepLinkScheme),
                                               std::string(identity::kProductName),
                                               std::string(identity::kIdentifier), program.value()})
              : Status(program.error());
  if (!registered) {
    std::cerr << "[deep-link] register failed (non-fatal): " << registered.error().message << "\n";
  }
}

// Being asked to end (a session logging out, `kill`, Ctrl+C) ends the run the way
// closing the windows does, so the exit hook below stops the Engine. It is an orderly
// end, whether or not the page gets to say so before its window goes.
void end_on_request(AppShell& shell, SessionMark& session) {
  if (auto ended = session.end(std::nullopt); !ended) {
    std::cerr << "[session] " << ended.error().message << "\n";
  }
  shell.quit();
}

}  // namespace

int run_application(int argc, char** argv) {
  const LaunchOptions launch = parse_launch_options(
      std::vector<std::string>(argv + 1, argv + argc), platform::env_var("NORB_DEV_URL"),
      platform::env_var("NORB_BENCH_MARKERS"), platform::env_var("NORB_SCREENSHOT"));

  // A second copy hands its launch to the first and ends before doing any work.
  std::optional<platform::SingleInstance> single_instance;
  auto acquired = platform::SingleInstance::acquire(identity::kIdentifier,
                                                    {launch.arguments, current_directory()});
  // Without the check another copy may run, with an Engine on the port that is not stale.
  const bool other_copy_may_run = !acquired;
  if (!acquired) {
    std::cerr << "[single-instance] " << acquired.error().message
              << " — running without forwarding\n";
  } else if (std::holds_alternative<platform::SingleInstance::Forwarded>(acquired.value())) {
    return 0;
  } else {
    single_instance = std::get<platform::SingleInstance>(std::move(acquired).value());
  }

  // Started while the program has one thread: it forks a watcher on POSIX.
  auto orphan_guard = platform::OrphanGuard::start();
  if (!orphan_guard) {
    std::cerr << "[sidecar] no watch to end the engine should the host die: "
              << orphan_guard.error().message << "\n";
  }
  platform::OrphanGuard* engine_guard = orphan_guard ? &orphan_guard.value() : nullptr;

  start_toolkit(argc, argv, identity::kIdentifier, identity::kProductName);

  CommandRegistry commands;
  ShellOptions options;
  options.automation = launch.automation;
  options.dev_url = launch.dev_url;
  options.data_dir = platform::app_data_dir(identity::kIdentifier);
  options.bench_markers = launch.bench_markers;
  EndpointsReading endpoints =
      read_endpoints(platform::env_var("NORB_ENGINE_PORT"), platform::env_var("NORB_PLATFORM_URL"),
                     platform::env_var("NORB_WEBSITE_URL"));
  for (const auto& line : endpoints.refused) {
    std::cerr << "[endpoints] " << line << "\n";
  }
  options.endpoints = endpoints.endpoints;
  options.hardware_acceleration = platform::has_hardware_renderer();
  if (!options.hardware_acceleration) {
    std::cerr << "[shell] no graphics device; drawing pages without GPU compositing\n";
  }
  // Outlives the shell's worker threads, which run the spelling commands.
  spelling::SpellChecker spell_checker;
  AppShell shell(commands, options);

  // Host-wide state: the terminal sessions, then the Engine process. Declared
  // after the shell so terminal output stops before the shell that carries it.
  TerminalManager terminals;
  Sidecar sidecar;
  const LaunchLog launch_log;
  DeepLinkInbox deep_links(deep_links_from_args(launch.arguments));
  SessionMark session_mark = session_mark_for_this_program();

  register_terminal_commands(commands, terminals, shell);
  register_window_commands(commands, shell);
  register_dialog_commands(commands, shell);
  register_deep_link_commands(commands, deep_links);
  register_session_commands(commands, session_mark);
  // The web views underline misspelt words once the page has asked for its dictionary.
  register_spelling_commands(commands, spell_checker, [&shell] { shell.start_spell_checking(); });
  register_credential_commands(commands,
                               credential_store_for_this_program(
                                   [launch_log](std::string_view line) { launch_log.write(line); }),
                               shell);
  register_system_commands(
      commands, system_command_deps_for_this_program([&shell] { return shell.context_click(); }));
  if (launch.bench_markers) {
    register_bench_commands(commands, shell, terminals);
  }

  LoopWatch forwarding;
  if (single_instance) {
    forwarding = watch_handle(single_instance->native_handle(), [&single_instance, &shell] {
      take_forwarded_launches(*single_instance, shell);
    });
  }

  WebWindow& main_window = shell.create_window(main_window_spec());
  if (launch.screenshot_path) {
    main_window.write_screenshot_when_loaded(*launch.screenshot_path);
  }
  shell.on_ready([&] {
    startup_step(sidecar, launch_log, options.endpoints, other_copy_may_run, engine_guard);
  });
  std::function<void()> stop_engine_now = [&] {
    stop_engine(sidecar);
    if (engine_guard != nullptr) {
      engine_guard->forget();
    }
  };
  on_display_loss(stop_engine_now);
  LoopWatch quit_requests =
      on_quit_request([&shell, &session_mark] { end_on_request(shell, session_mark); });
  shell.run();
  quit_requests.cancel();
  // Terminal commands run on the shell's workers, which are joined when the shell
  // goes; a write stuck on a shell that does not read would hold that up for ever.
  terminals.kill_all();

  // No window is left to take a later launch: give the name up now, so a copy
  // started while the Engine stops becomes the running copy itself.
  forwarding.cancel();
  single_instance.reset();

  // The last window is gone: the Engine's whole process tree goes with us.
  stop_engine_now();
  return 0;
}

}  // namespace norb::shell
