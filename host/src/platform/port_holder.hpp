#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/result.hpp"
#include "platform/process.hpp"

// Finding and ending the process that holds a loopback TCP port.
namespace norb::platform {

// Binds a listening socket on 127.0.0.1:`port` and closes it at once.
bool loopback_port_free(std::uint16_t port);

// The pid listening on 127.0.0.1:`port`, nullopt when none is found. An error
// when the lookup itself cannot run (its text follows "netstat failed: ").
Result<std::optional<ProcessId>> find_loopback_listener(std::uint16_t port);

struct ProcessImage {
  bool is_node = false;
  // One line describing the process for the log ("?" when nothing is known).
  std::string summary;
};

ProcessImage describe_process(ProcessId pid);

// Ends `pid` and its descendants and waits for the kill tool; failures are
// ignored (the caller re-checks the port).
void kill_process_tree(ProcessId pid);

}  // namespace norb::platform
