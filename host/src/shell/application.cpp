#include "shell/application.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "app/identity.hpp"
#include "app/launch_options.hpp"
#include "bridge/command_registry.hpp"
#include "platform/paths.hpp"
#include "shell/app_shell.hpp"
#include "shell/window_commands.hpp"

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
void register_bench_commands(CommandRegistry& commands, EventSink& events) {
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

}  // namespace

int run_application(int argc, char** argv) {
  const LaunchOptions launch = parse_launch_options(
      std::vector<std::string>(argv + 1, argv + argc), platform::env_var("NORB_DEV_URL"),
      platform::env_var("NORB_BENCH_MARKERS"), platform::env_var("NORB_SCREENSHOT"));
  gtk_init(&argc, &argv);
  g_set_prgname(std::string(identity::kIdentifier).c_str());
  g_set_application_name(std::string(identity::kProductName).c_str());

  CommandRegistry commands;
  ShellOptions options;
  options.automation = launch.automation;
  options.dev_url = launch.dev_url;
  options.data_dir = platform::app_data_dir(identity::kIdentifier);
  options.bench_markers = launch.bench_markers;
  AppShell shell(commands, options);
  register_window_commands(commands, shell);
  if (launch.bench_markers) {
    register_bench_commands(commands, shell);
  }

  WebWindow& main_window = shell.create_window(main_window_spec());
  if (launch.screenshot_path) {
    main_window.write_screenshot_when_loaded(*launch.screenshot_path);
  }
  shell.run();
  return 0;
}

}  // namespace norb::shell
