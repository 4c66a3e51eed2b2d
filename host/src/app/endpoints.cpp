/*
 * Turns three optional text settings into the endpoints the program uses. read_endpoints starts
 * from the defaults in Endpoints; a setting that is present and passes its check replaces one
 * field, and one that fails leaves the default and adds a line to refused. Each setting is judged
 * alone, so one bad value does not discard the others.
 */
#include "app/endpoints.hpp"

#include <algorithm>
#include <string_view>

#include "webui/content_policy.hpp"

namespace norb {
namespace {

bool set(const std::optional<std::string>& value) { return value && !value->empty(); }

std::optional<std::uint16_t> port_from(std::string_view text) {
  // The length limit comes before the conversion so that std::stoul cannot overflow: five digits
  // reach at most 99999, and the range test then refuses 0 and whatever exceeds 65535. Leading
  // zeros pass, so "00080" gives 80.
  if (text.empty() || text.size() > 5 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  const auto value = std::stoul(std::string(text));
  if (value == 0 || value > 65535) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

std::optional<std::string> address_from(std::string url) {
  while (!url.empty() && url.back() == '/') {
    url.pop_back();
  }
  const bool web = url.starts_with("http://") || url.starts_with("https://");
  // Where char is signed, bytes from 0x80 up are negative and fail the first comparison too.
  const bool plain = std::none_of(url.begin(), url.end(), [](char c) {
    return c <= ' ' || c == '"' || c == '\'' || c == ';' || c == '\\' || c == 0x7F;
  });
  if (!web || !plain || webui::origin_of(url).empty()) {
    return std::nullopt;
  }
  return url;
}

}  // namespace

std::string Endpoints::engine_origin() const {
  return "http://127.0.0.1:" + std::to_string(engine_port);
}

EndpointsReading read_endpoints(const std::optional<std::string>& engine_port,
                                const std::optional<std::string>& platform_url,
                                const std::optional<std::string>& website_url) {
  EndpointsReading reading;
  Endpoints& endpoints = reading.endpoints;
  if (set(engine_port)) {
    if (auto port = port_from(*engine_port)) {
      endpoints.engine_port = *port;
    } else {
      reading.refused.push_back("NORB_ENGINE_PORT is not a port; using " +
                                std::to_string(endpoints.engine_port));
    }
  }
  if (set(platform_url)) {
    if (auto url = address_from(*platform_url)) {
      endpoints.platform_url = *url;
    } else {
      reading.refused.push_back("NORB_PLATFORM_URL is not an http(s) address; using " +
                                endpoints.platform_url);
    }
  }
  if (set(website_url)) {
    if (auto url = address_from(*website_url)) {
      endpoints.website_url = *url;
    } else {
      reading.refused.emplace_back(
          "NORB_WEBSITE_URL is not an http(s) address; using the built-in one");
    }
  }
  return reading;
}

}  // namespace norb
