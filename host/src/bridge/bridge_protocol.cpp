/*
 * Carries a page's host call from posted text to reply text: parse_bridge_call checks the shape,
 * BridgeGuard::check judges origin and token, run_command calls the handler, and encode_reply
 * turns either outcome into JSON. These steps do not call one another, and run_command makes no
 * access check itself, so the caller must have check succeed first.
 */
#include "bridge/bridge_protocol.hpp"

#include <algorithm>
#include <array>
#include <exception>
#include <random>

#include "webui/content_policy.hpp"

namespace norb {

Result<BridgeCall> parse_bridge_call(std::string_view message_json) {
  // With exceptions switched off, bad JSON gives a discarded value, which is not an object and so
  // is refused below.
  const Json message = Json::parse(message_json, nullptr, false);
  if (!message.is_object()) {
    return Error{"malformed host call"};
  }
  const auto token = message.find("token");
  const auto command = message.find("command");
  if (token == message.end() || !token->is_string() || command == message.end() ||
      !command->is_string()) {
    return Error{"malformed host call"};
  }
  // Missing and null args both become an empty object, so handlers can count on an object.
  Json args = message.value("args", Json::object());
  if (args.is_null()) {
    args = Json::object();
  }
  if (!args.is_object()) {
    return Error{"host command arguments must be an object"};
  }
  return BridgeCall{token->get<std::string>(), command->get<std::string>(), std::move(args)};
}

BridgeGuard::BridgeGuard(std::string secret, std::vector<std::string> allowed_origins)
    : secret_(std::move(secret)), allowed_origins_(std::move(allowed_origins)) {}

bool BridgeGuard::allows_origin(std::string_view origin) const {
  return !origin.empty() && std::find(allowed_origins_.begin(), allowed_origins_.end(), origin) !=
                                allowed_origins_.end();
}

Status BridgeGuard::check(std::string_view document_url, std::string_view token) const {
  if (!allows_origin(webui::origin_of(document_url))) {
    return Error{"Refused: host commands are only available to the app's own pages"};
  }
  // Compare without an early exit so the time taken does not leak the secret.
  unsigned char difference = token.size() == secret_.size() ? 0 : 1;
  // The loop covers only the shorter length. A length mismatch has already set difference to 1 and
  // |= never clears a bit, so a matching prefix is still refused.
  for (std::size_t i = 0; i < token.size() && i < secret_.size(); ++i) {
    difference |= static_cast<unsigned char>(token[i] ^ secret_[i]);
  }
  if (difference != 0) {
    return Error{"Refused: host command call without this window's bridge secret"};
  }
  return Ok{};
}

std::string make_bridge_secret() {
  std::random_device random;
  constexpr std::array<char, 16> kHex = {'0', '1', '2', '3', '4', '5', '6', '7',
                                         '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
  std::string secret;
  for (int i = 0; i < 32; ++i) {
    // Each draw yields two digits from its low byte, so 32 rounds make 64 characters.
    const unsigned value = random();
    secret.push_back(kHex.at(value & 0xFU));
    secret.push_back(kHex.at((value >> 4U) & 0xFU));
  }
  return secret;
}

Result<Json> run_command(const Command& command, const Json& args, const CallContext& ctx) {
  try {
    return command.handler(args, ctx);
  } catch (const std::exception& error) {
    return Error{error.what()};
  }
}

std::string encode_reply(const Result<Json>& result) {
  Json reply;
  if (result.ok()) {
    reply = {{"ok", true}, {"value", result.value()}};
  } else {
    reply = {{"ok", false}, {"error", result.error().message}};
  }
  // Invalid UTF-8 in a value or message becomes U+FFFD; the default handler would throw here
  // instead.
  return reply.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace norb
