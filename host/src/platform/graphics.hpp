#pragma once

namespace norb::platform {

// Whether the machine has a graphics device that web content can be drawn
// with. Without one, GL falls back to a software rasterizer, and drawing
// composited layers on the CPU is several times slower than the web engine's
// plain painting. Linux: a DRM render node exists. Windows: DXGI lists an
// adapter that is not a software rasterizer.
bool has_hardware_renderer();

}  // namespace norb::platform
