/*
 * Checks read_endpoints, which takes a port, a platform address and a website address as optional
 * text and returns the endpoints to use along with a list of refused values. A missing or bad
 * value leaves the built-in endpoint in place, and a bad one also adds an entry to that list.
 */
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

#include "app/endpoints.hpp"

namespace norb {
namespace {

TEST(Endpoints, BuiltInUnlessALaunchMovesThem) {
  const EndpointsReading unset = read_endpoints(std::nullopt, std::string(), std::nullopt);
  EXPECT_EQ(unset.endpoints.engine_port, identity::kEnginePort);
  EXPECT_EQ(unset.endpoints.platform_url, identity::kPlatformUrl);
  EXPECT_EQ(unset.endpoints.website_url, "");
  EXPECT_TRUE(unset.refused.empty());

  // Trailing slashes are cut from both addresses: one from the platform address, two from the
  // website address.
  const EndpointsReading moved =
      read_endpoints(std::string("29010"), std::string("http://127.0.0.1:29011/"),
                     std::string("https://norb.test/app//"));
  EXPECT_EQ(moved.endpoints.engine_origin(), "http://127.0.0.1:29010");
  EXPECT_EQ(moved.endpoints.platform_url, "http://127.0.0.1:29011");
  EXPECT_EQ(moved.endpoints.website_url, "https://norb.test/app");
  EXPECT_TRUE(moved.refused.empty());
}

TEST(Endpoints, RefusesWhatIsNotAPortOrAWebAddress) {
  struct Case {
    const char* port;
    const char* url;
  };
  // 65536 is one past the largest 16-bit port. "29010x" and " 29010" show that the whole text must
  // be digits, not just a part.
  const std::array<Case, 7> cases = {{
      {"0", "ftp://127.0.0.1:29011"},
      {"65536", "127.0.0.1:29011"},
      {"-1", "http://"},
      {"29010x", "http://host/a b"},
      {" 29010", "http://host/'+alert(1)+'"},
      {"123456", "http://host;script-src *"},
      {"", "javascript:alert(1)//http://x"},
  }};
  for (const auto& [port, url] : cases) {
    // The same bad address fills both address slots, so it is refused twice; with a bad port that
    // makes three.
    const EndpointsReading reading =
        read_endpoints(std::string(port), std::string(url), std::string(url));
    EXPECT_EQ(reading.endpoints.engine_port, identity::kEnginePort) << port;
    EXPECT_EQ(reading.endpoints.platform_url, identity::kPlatformUrl) << url;
    EXPECT_EQ(reading.endpoints.website_url, "") << url;
    // An empty port counts as not set; everything else is said once.
    EXPECT_EQ(reading.refused.size(), std::string(port).empty() ? 2U : 3U) << port << " " << url;
  }
}

}  // namespace
}  // namespace norb
