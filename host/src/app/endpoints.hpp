#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/identity.hpp"

namespace norb {

// Where the Engine and the cloud platform are reached. Built in, except that a
// launch may move them (NORB_ENGINE_PORT, NORB_PLATFORM_URL, NORB_WEBSITE_URL):
// development and test runs start their own services on ports of their choosing,
// several side by side.
struct Endpoints {
  std::uint16_t engine_port = identity::kEnginePort;
  std::string platform_url{identity::kPlatformUrl};
  // The sign-in website; empty leaves the UI's own.
  std::string website_url;

  // "http://127.0.0.1:<port>": the Engine listens on the loopback address only.
  [[nodiscard]] std::string engine_origin() const;
};

struct EndpointsReading {
  Endpoints endpoints;
  // One line per value that was refused; the built-in one is used instead.
  std::vector<std::string> refused;
};

// The endpoints from the three settings' values (nullopt or empty: not set).
// A port must be 1-65535 in digits; an address must be http(s) with a host and
// nothing that could leave its place in the page's policy or start script.
EndpointsReading read_endpoints(const std::optional<std::string>& engine_port,
                                const std::optional<std::string>& platform_url,
                                const std::optional<std::string>& website_url);

}  // namespace norb
