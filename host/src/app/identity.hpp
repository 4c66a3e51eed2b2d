#pragma once

#include <cstdint>
#include <string_view>

#include "app/build_config.hpp"

namespace norb::identity {

inline constexpr std::string_view kProductName = "NORB";
inline constexpr std::string_view kVersion = "0.2.26";
inline constexpr std::string_view kDeepLinkScheme = "norb";
// Reverse-domain identifier; configured at build time.
inline constexpr std::string_view kIdentifier = build_config::kIdentifier;
// Platform base URL without trailing slash; configured at build time.
inline constexpr std::string_view kPlatformUrl = build_config::kPlatformUrl;
// The Engine's loopback port.
inline constexpr std::uint16_t kEnginePort = 28990;

}  // namespace norb::identity
