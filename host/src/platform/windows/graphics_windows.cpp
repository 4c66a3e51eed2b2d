#include "platform/graphics.hpp"

namespace norb::platform {

bool has_hardware_renderer() { return true; }

}  // namespace norb::platform
