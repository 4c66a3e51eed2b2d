#pragma once

#include <cstdint>
#include <span>

namespace norb::platform {

// One display adapter as the system lists it.
struct GraphicsAdapter {
  std::uint32_t vendor_id = 0;
  std::uint32_t device_id = 0;
  bool software = false;  // the system marks it as drawing on the CPU
};

// Whether any adapter draws with real hardware. Microsoft's Basic Render
// Driver, which Windows installs when no vendor driver is present (virtual
// machines, remote sessions), is a CPU rasterizer even when not flagged so.
inline bool any_hardware_adapter(std::span<const GraphicsAdapter> adapters) {
  constexpr std::uint32_t kMicrosoftVendor = 0x1414;
  constexpr std::uint32_t kBasicRenderDevice = 0x8c;
  for (const auto& adapter : adapters) {
    const bool basic_render =
        adapter.vendor_id == kMicrosoftVendor && adapter.device_id == kBasicRenderDevice;
    if (!adapter.software && !basic_render) {
      return true;
    }
  }
  return false;
}

}  // namespace norb::platform
