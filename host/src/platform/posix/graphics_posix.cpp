/*
 * Looks for a DRM render node, a name such as renderD128 in /dev/dri; a directory that cannot be
 * opened counts as no hardware.
 */
#include <filesystem>
#include <string>

#include "platform/graphics.hpp"

namespace norb::platform {

bool has_hardware_renderer() {
  std::error_code error;
  std::filesystem::directory_iterator entries("/dev/dri", error);
  if (error) {
    return false;
  }
  for (const auto& entry : entries) {
    if (entry.path().filename().string().starts_with("renderD")) {
      return true;
    }
  }
  return false;
}

}  // namespace norb::platform
