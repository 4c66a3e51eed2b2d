#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "bridge/command_registry.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

namespace norb {

// One host-command call as the page posts it: {token, command, args}.
struct BridgeCall {
  std::string token;
  std::string command;
  Json args;
};

// Parses the posted message text; malformed calls are refused with a reason.
Result<BridgeCall> parse_bridge_call(std::string_view message_json);

// Who may call host commands: only a top-level document of an allowed origin
// that presents this launch's secret. Frames of other origins never see the
// secret and cannot borrow the document's origin.
class BridgeGuard {
 public:
  BridgeGuard(std::string secret, std::vector<std::string> allowed_origins);

  [[nodiscard]] Status check(std::string_view document_url, std::string_view token) const;
  [[nodiscard]] const std::string& secret() const { return secret_; }
  [[nodiscard]] bool allows_origin(std::string_view origin) const;

 private:
  std::string secret_;
  std::vector<std::string> allowed_origins_;
};

// A random secret for this launch (hex), from the system's random source.
std::string make_bridge_secret();

// Runs a call against the registry; never throws.
Result<Json> run_command(const Command& command, const Json& args, const CallContext& ctx);

// The reply text the page's bridge module understands.
std::string encode_reply(const Result<Json>& result);

}  // namespace norb
