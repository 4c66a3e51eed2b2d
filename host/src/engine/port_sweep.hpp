#pragma once

#include <chrono>
#include <cstdint>

#include "engine/launch_log.hpp"

namespace norb {

struct SweepTiming {
  int rechecks = 15;
  std::chrono::milliseconds interval{200};
};

// Clears `port` of a stale Engine: finds the listener, ends it when it is the
// Node runtime, and waits for the port to come free. Every step is logged;
// the caller spawns afterwards whatever the outcome.
void sweep_engine_port(std::uint16_t port, const LaunchLog& log, SweepTiming timing = {});

}  // namespace norb
