/*
 * Checks the bridge between page and host at each stage: parsing a call, admitting it by document
 * origin and token, making the token, and encoding the reply. Most checks compare whole values or
 * exact messages, so a change in the wire format shows up here.
 */
#include "bridge/bridge_protocol.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace norb {
namespace {

TEST(BridgeCall, ParsesWellFormedCallsAndRefusesTheRest) {
  auto call = parse_bridge_call(R"({"token":"s","command":"open_path","args":{"path":"/tmp"}})");
  ASSERT_TRUE(call.ok());
  EXPECT_EQ(call.value().command, "open_path");
  EXPECT_EQ(call.value().args, (Json{{"path", "/tmp"}}));
  // Absent arguments become an empty object, so handlers can look up keys without testing for
  // null.
  EXPECT_EQ(parse_bridge_call(R"({"token":"s","command":"x"})").value().args, Json::object());

  // In turn: no JSON, a JSON value that is not an object, a missing token, a command that is not a
  // string, and arguments that are not an object.
  for (const char* bad : {"not json", "[]", R"({"command":"x"})", R"({"token":"s","command":1})",
                          R"({"token":"s","command":"x","args":[1]})"}) {
    EXPECT_FALSE(parse_bridge_call(bad).ok()) << bad;
  }
}

TEST(BridgeGuard, AdmitsOnlyTheAppOriginWithTheLaunchSecret) {
  const BridgeGuard guard("secret-1", {"norb-app://localhost"});
  struct Case {
    const char* document;
    const char* token;
    bool allowed;
  };
  // The first two cases show that path and fragment do not matter. The shortened token and the
  // longer host name show that both comparisons must be exact, since a prefix match in either
  // direction would let one of them through.
  const Case cases[] = {
      {"norb-app://localhost/index.html", "secret-1", true},
      {"norb-app://localhost/index.html#versions", "secret-1", true},
      {"norb-app://localhost/index.html", "secret-2", false},
      {"norb-app://localhost/index.html", "secret-", false},
      {"norb-app://localhost/index.html", "", false},
      {"http://127.0.0.1:5173/", "secret-1", false},
      {"norb-app://localhost.evil/", "secret-1", false},
      {"about:blank", "secret-1", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(guard.check(c.document, c.token).ok(), c.allowed) << c.document << " " << c.token;
  }
}

TEST(BridgeSecret, IsLongAndDiffersPerLaunch) {
  const std::string first = make_bridge_secret();
  EXPECT_EQ(first.size(), 64U);
  // Two calls in one process must already differ, so the value cannot be a constant or cached.
  EXPECT_NE(first, make_bridge_secret());
}

TEST(BridgeReply, EncodesResultsAndTurnsExceptionsIntoErrors) {
  EXPECT_EQ(Json::parse(encode_reply(Result<Json>(Json{{"a", 1}}))),
            (Json{{"ok", true}, {"value", {{"a", 1}}}}));
  EXPECT_EQ(Json::parse(encode_reply(Result<Json>(Error{"Refused: no"}))),
            (Json{{"ok", false}, {"error", "Refused: no"}}));
  const Command throwing{CommandThread::Main, [](const Json&, const CallContext&) -> Result<Json> {
                           throw std::runtime_error("boom");
                         }};
  // The exception must not leave run_command; its text becomes the error message.
  EXPECT_EQ(run_command(throwing, {}, {}).error().message, "boom");
}

}  // namespace
}  // namespace norb
