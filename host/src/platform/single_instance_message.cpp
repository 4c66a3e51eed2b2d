/*
 * Packs a launch's arguments and working directory into one line of JSON and unpacks it again.
 * decode_launch accepts just the shape encode_launch writes and answers nullopt for anything else.
 */
#include "core/json.hpp"
#include "platform/single_instance.hpp"

namespace norb::platform {

std::string encode_launch(const ForwardedLaunch& launch) {
  // Invalid UTF-8 is replaced here; the default handler would throw.
  return Json{{"args", launch.args}, {"cwd", launch.cwd}}.dump(-1, ' ', false,
                                                               Json::error_handler_t::replace);
}

std::optional<ForwardedLaunch> decode_launch(std::string_view bytes) {
  // Bad JSON gives a discarded value, which then fails is_object.
  const Json message = Json::parse(bytes, nullptr, false);
  if (!message.is_object() || !message.contains("args") || !message["args"].is_array() ||
      !message.contains("cwd") || !message["cwd"].is_string()) {
    return std::nullopt;
  }
  ForwardedLaunch launch;
  for (const Json& arg : message["args"]) {
    if (!arg.is_string()) {
      return std::nullopt;
    }
    launch.args.push_back(arg.get<std::string>());
  }
  launch.cwd = message["cwd"].get<std::string>();
  return launch;
}

}  // namespace norb::platform
