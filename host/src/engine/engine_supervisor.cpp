/*
 * Brings up the Engine as a child process and ends it at exit. Starting goes through fixed stages:
 * honour the external-engine switch, locate the files, deal with a taken port, prepare the data
 * folder, spawn, guard, and record the child in the Sidecar. A stage that rules out a start logs
 * the reason and returns, leaving the Sidecar as it was. stop_engine later takes the child from
 * that same Sidecar.
 */
#include "engine/engine_supervisor.hpp"

#include <string_view>
#include <utility>
#include <vector>

#include "app/identity.hpp"
#include "platform/path_text.hpp"
#include "platform/paths.hpp"
#include "platform/port_holder.hpp"
#include "platform/process.hpp"

namespace norb {
namespace {

constexpr std::string_view kEngineDirName = "sidecar";
#ifdef _WIN32
constexpr std::string_view kRuntimeName = "node.exe";
#else
constexpr std::string_view kRuntimeName = "node";
#endif

std::filesystem::path runtime_file(const std::filesystem::path& engine_dir) {
  return engine_dir / kRuntimeName;
}

std::filesystem::path script_file(const std::filesystem::path& engine_dir) {
  return engine_dir / "dist" / "index.js";
}

// Uses the error_code overload so that an unreadable path counts as missing instead of throwing.
bool status_known(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::exists(path, error) && !error;
}

}  // namespace

EngineSupervisorConfig engine_config_for_this_program(
    std::optional<std::filesystem::path> resource_dir) {
  // The port and sweep timing keep their defaults; other_copy_may_run and guard_engine also stay
  // unset here, so a caller that needs them must fill them in before building the supervisor.
  EngineSupervisorConfig config;
  if (auto program = platform::executable_path(); program && program->has_parent_path()) {
    config.program_dir = program->parent_path();
  }
  config.resource_dir = std::move(resource_dir);
  config.app_data_dir = platform::app_data_dir(identity::kIdentifier);
  config.external_engine = platform::env_var("NORB_EXTERNAL_ENGINE");
  config.platform_url = std::string(identity::kPlatformUrl);
  return config;
}

EngineSupervisor::EngineSupervisor(EngineSupervisorConfig config, Sidecar& sidecar,
                                   const LaunchLog& log)
    : config_(std::move(config)), sidecar_(sidecar), log_(log) {}

// The program's own folder is tried before the resource folder. A candidate counts only if it
// holds both the runtime and the script, so a half-filled first folder does not hide a complete
// second one.
std::optional<std::filesystem::path> EngineSupervisor::find_engine_dir() const {
  std::vector<std::filesystem::path> candidates;
  if (config_.program_dir) {
    candidates.push_back(*config_.program_dir / kEngineDirName);
  }
  if (config_.resource_dir) {
    candidates.push_back(*config_.resource_dir / kEngineDirName);
  }
  for (const auto& candidate : candidates) {
    if (status_known(runtime_file(candidate)) && status_known(script_file(candidate))) {
      return candidate;
    }
  }
  return std::nullopt;
}

void EngineSupervisor::start() {
  // An exact text match: unset, "0" or "true" all go on to a normal start.
  if (config_.external_engine == "1") {
    log_.write(
        "[sidecar] NORB_EXTERNAL_ENGINE=1 \u2014 not spawning; expecting a developer-run engine on "
        "the port");
    return;
  }
  const auto engine_dir = find_engine_dir();
  if (!engine_dir) {
    log_.write("[sidecar] node.exe/dist not found in any candidate dir \u2014 skipping (dev run?)");
    return;
  }
  log_.write("[sidecar] using " + platform::path_utf8(*engine_dir));

  if (!platform::loopback_port_free(config_.port)) {
    if (config_.other_copy_may_run) {
      // A second Engine could not listen, and its fresh server.log would wipe the other's.
      log_.write("[sweep] port " + std::to_string(config_.port) +
                 " is taken and another copy may be running — leaving it alone, not "
                 "spawning");
      return;
    }
    // The sweep returns no result, so the spawn below is tried even if the port is still taken.
    sweep_engine_port(config_.port, log_, config_.sweep_timing);
  }

  // Without an app data directory, data is kept beside the Engine files.
  const std::filesystem::path data_dir =
      config_.app_data_dir ? *config_.app_data_dir / "data" : *engine_dir / ".norb-data";
  std::error_code ignored;
  // Must come before the spawn, because server.log is placed in this folder. An error does not
  // stop the start.
  std::filesystem::create_directories(data_dir, ignored);

  platform::SpawnOptions options;
  options.program = runtime_file(*engine_dir);
  options.args = {platform::path_utf8(script_file(*engine_dir)), "--app-data-dir",
                  platform::path_utf8(data_dir)};
  options.working_dir = *engine_dir;
  options.env_overrides = {
      {"PORT", std::to_string(config_.port)},
      {"NORB_PLATFORM_URL", config_.platform_url},
      {"GEMINI_EXPLICIT_CACHE", "1"},
      {"PLAYWRIGHT_BROWSERS_PATH", platform::path_utf8(*engine_dir / "ms-playwright")},
  };
  // Each spawn starts a fresh log; both streams append so neither overwrites the other.
  options.stdout_file = platform::OutputFile{data_dir / "server.log", true};
  options.stderr_file = platform::OutputFile{data_dir / "server.log", false};

  auto child = platform::spawn(options);
  if (!child) {
    log_.write("[sidecar] spawn failed: " + child.error().message);
    return;
  }
  log_.write("[sidecar] spawned pid " + std::to_string(child.value().pid()));
  // Guarding comes before the child is moved into the Sidecar, while it is still held here. A
  // failed guard is only logged: the Engine keeps running and is still recorded for stop_engine.
  if (config_.guard_engine) {
    if (auto guarded = config_.guard_engine(child.value()); !guarded) {
      log_.write("[sidecar] cannot end the engine with the host if it dies: " +
                 guarded.error().message);
    }
  }
  sidecar_.store(std::move(child).value());
}

void stop_engine(Sidecar& sidecar) {
  // Taking the child empties the Sidecar, so a second call does nothing, and the wait happens
  // without holding the Sidecar's lock.
  if (auto child = sidecar.take()) {
    child->kill_tree_and_wait();
  }
}

}  // namespace norb
