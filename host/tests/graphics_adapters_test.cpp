/*
 * Checks that any_hardware_adapter finds at least one adapter in a list that is neither flagged as
 * software nor the Basic Render Driver.
 */
#include "platform/graphics_adapters.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace norb::platform {
namespace {

TEST(GraphicsAdapters, OnlyAnAdapterThatDrawsInHardwareCounts) {
  const GraphicsAdapter vendor_gpu{0x10de, 0x2484, false};
  const GraphicsAdapter flagged_software{0x10de, 0x2484, true};
  const GraphicsAdapter basic_render{0x1414, 0x8c, false};
  const GraphicsAdapter other_microsoft{0x1414, 0x8d, false};
  struct Case {
    const char* name;
    std::vector<GraphicsAdapter> adapters;
    bool expected;
  };
  // The driver is known by vendor and device together: 0x1414 with 0x8c is turned down even
  // without the software flag, while 0x1414 with 0x8d counts.
  const Case cases[] = {
      {"no adapter", {}, false},
      {"a vendor's GPU", {vendor_gpu}, true},
      {"flagged as software", {flagged_software}, false},
      {"Microsoft's Basic Render Driver", {basic_render}, false},
      {"another Microsoft device", {other_microsoft}, true},
      {"a GPU after the fallback", {basic_render, vendor_gpu}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(any_hardware_adapter(c.adapters), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace norb::platform
