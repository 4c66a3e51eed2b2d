#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/identity.hpp"
#include "core/result.hpp"
#include "engine/launch_log.hpp"
#include "engine/port_sweep.hpp"
#include "engine/sidecar.hpp"
#include "platform/process.hpp"

namespace norb {

struct EngineSupervisorConfig {
  // Folder of the running program file; nullopt when it cannot be resolved.
  std::optional<std::filesystem::path> program_dir;
  // The shell's resource folder; nullopt when it cannot be resolved.
  std::optional<std::filesystem::path> resource_dir;
  // This program's app data directory; nullopt when it cannot be resolved.
  std::optional<std::filesystem::path> app_data_dir;
  // Value of NORB_EXTERNAL_ENGINE; only "1" means a developer runs the Engine.
  std::optional<std::string> external_engine;
  std::uint16_t port = identity::kEnginePort;
  std::string platform_url;
  SweepTiming sweep_timing;
  // Whether this copy could not tell that it is the only one running. What
  // holds the port may then be another copy's live Engine: it is left alone.
  bool other_copy_may_run = false;
  // Told of the spawned Engine before it is recorded, so that it can be ended
  // with the host however the host ends.
  std::function<Status(const platform::ChildProcess&)> guard_engine;
};

// The configuration of this program run: its own folder, the given resource
// folder, its app data directory and the environment.
EngineSupervisorConfig engine_config_for_this_program(
    std::optional<std::filesystem::path> resource_dir);

// Finds the Engine files, sweeps a stale Engine off the port and starts a
// fresh Engine, recording it in `sidecar`. Runs to completion; never fails
// (each failure is logged and the program carries on without an Engine).
class EngineSupervisor {
 public:
  EngineSupervisor(EngineSupervisorConfig config, Sidecar& sidecar, const LaunchLog& log);
  void start();

 private:
  [[nodiscard]] std::optional<std::filesystem::path> find_engine_dir() const;

  EngineSupervisorConfig config_;
  Sidecar& sidecar_;
  const LaunchLog& log_;
};

// At exit: ends the Engine's whole process tree and waits for it.
void stop_engine(Sidecar& sidecar);

}  // namespace norb
