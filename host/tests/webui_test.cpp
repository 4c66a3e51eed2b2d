/*
 * Checks the two parts that decide what the web interface may load and what it is served. An
 * origin is cut from the platform URL and placed, with the Engine's port, into the content
 * security policy. Separately, request paths are matched against a table of embedded files, with
 * the index page as the fallback.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "webui/content_policy.hpp"
#include "webui/embedded_files.hpp"

namespace norb {
namespace {

TEST(OriginOf, KeepsSchemeHostAndPortOnly) {
  // Path, query and fragment are all cut, even where a query follows the port directly. Text that
  // is no clean origin gives an empty string, because a ';' or a space copied into a policy would
  // begin a new directive or source.
  const std::array<std::pair<const char*, const char*>, 6> cases = {{
      {"https://api.norb.dev/v1/", "https://api.norb.dev"},
      {"http://127.0.0.1:28991", "http://127.0.0.1:28991"},
      {"norb-app://localhost/index.html#versions", "norb-app://localhost"},
      {"http://localhost:5173?x=1", "http://localhost:5173"},
      {"not a url", ""},
      {"https://evil.example;script-src *", ""},
  }};
  for (const auto& [url, origin] : cases) {
    EXPECT_EQ(webui::origin_of(url), origin) << url;
  }
}

TEST(ContentPolicy, AdmitsThePlatformAndLoopbackButNoScriptsFromElsewhere) {
  const std::string policy = webui::content_policy("https://api.norb.dev/", 28990);
  EXPECT_NE(policy.find("script-src 'self';"), std::string::npos);
  EXPECT_NE(policy.find("connect-src 'self' http://localhost:* http://127.0.0.1:* "
                        "ws://localhost:* ws://127.0.0.1:* https://api.norb.dev;"),
            std::string::npos);
  EXPECT_NE(policy.find("object-src 'none'"), std::string::npos);
  // Video and audio play from the app, from blobs and from the Engine only.
  EXPECT_NE(policy.find("; media-src 'self' blob: http://127.0.0.1:28990;"), std::string::npos);
  // The leading "; " and the closing ';' pin the whole directive, so an extra source would fail
  // the test; the second port shows that the value follows the argument.
  EXPECT_NE(webui::content_policy("https://api.norb.dev", 29010)
                .find("; media-src 'self' blob: http://127.0.0.1:29010;"),
            std::string::npos);
  // A malformed platform URL adds nothing rather than a broken directive.
  EXPECT_EQ(webui::content_policy("nonsense", 28990).find("nonsense"), std::string::npos);
}

TEST(EmbeddedFiles, ServesExactPathsAndFallsBackToIndex) {
  // The size entries below subtract one to leave out the literal's closing NUL, which is not part
  // of the served content.
  static const unsigned char kIndex[] = "<html>";
  static const unsigned char kScript[] = "js";
  const std::array<embedded::EmbeddedFile, 2> files = {{
      {"/index.html", "text/html", kIndex, sizeof kIndex - 1},
      {"/assets/app.js", "text/javascript", kScript, sizeof kScript - 1},
  }};
  // The query is ignored when matching. Any unknown path gets the index page, so that a deep link
  // handled inside the page still loads, and so does a missing asset.
  const std::array<std::pair<const char*, const char*>, 5> cases = {{
      {"/assets/app.js", "/assets/app.js"},
      {"/assets/app.js?v=2", "/assets/app.js"},
      {"/", "/index.html"},
      {"/versions/deep/route", "/index.html"},
      {"/assets/missing.js", "/index.html"},
  }};
  for (const auto& [request, served] : cases) {
    const auto* file = embedded::resolve(files, request);
    ASSERT_NE(file, nullptr) << request;
    EXPECT_STREQ(file->path, served) << request;
  }
}

}  // namespace
}  // namespace norb
