/*
 * Frees a port by ending the process that listens on it, but only if that process is Node. It goes
 * from finding the listener to identifying it, killing its tree and polling the port; the outcome
 * is visible only in the log.
 */
#include "engine/port_sweep.hpp"

#include <string>
#include <thread>

#include "platform/port_holder.hpp"

namespace norb {

void sweep_engine_port(std::uint16_t port, const LaunchLog& log, SweepTiming timing) {
  const std::string port_text = std::to_string(port);
  log.write("[sweep] port " + port_text + " is taken \u2014 looking for a stale engine");

  auto listener = platform::find_loopback_listener(port);
  if (!listener) {
    log.write("[sweep] netstat failed: " + listener.error().message);
    return;
  }
  if (!listener.value()) {
    log.write("[sweep] no LISTENING pid found for " + port_text +
              " (TIME_WAIT?) \u2014 proceeding");
    return;
  }
  const platform::ProcessId pid = *listener.value();
  const std::string pid_text = std::to_string(pid);

  const platform::ProcessImage image = platform::describe_process(pid);
  // The port alone does not prove that the holder is an Engine, so other programs are left
  // running.
  if (!image.is_node) {
    log.write("[sweep] " + port_text + " held by pid " + pid_text + " but it is NOT node (" +
              image.summary + ") \u2014 leaving it alone");
    return;
  }

  log.write("[sweep] killing stale engine node.exe pid " + pid_text);
  platform::kill_process_tree(pid);

  // Tests before sleeping, so a port freed at once costs no delay. The defaults sleep about 3 s at
  // most (15 × 200 ms).
  for (int attempt = 0; attempt < timing.rechecks; ++attempt) {
    if (platform::loopback_port_free(port)) {
      log.write("[sweep] port " + port_text + " freed \u2014 spawning fresh engine");
      return;
    }
    std::this_thread::sleep_for(timing.interval);
  }
  log.write("[sweep] port " + port_text +
            " still busy after kill \u2014 spawning anyway (engine will log EADDRINUSE)");
}

}  // namespace norb
