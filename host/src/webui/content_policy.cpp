/*
 * Builds the content policy string for the UI's pages from a fixed set of directives and two
 * variable parts: the platform's origin, allowed for connections, and the engine's port, allowed
 * for media. The origin is cut out of the configured URL first, and a URL that yields none just
 * leaves that entry out.
 */
#include "webui/content_policy.hpp"

namespace norb::webui {

std::string origin_of(std::string_view url) {
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos || scheme_end == 0) {
    return {};
  }
  const auto authority_start = scheme_end + 3;
  // The authority ends at the first slash, question mark or hash, or else at the end of the text.
  const auto authority_end = url.find_first_of("/?#", authority_start);
  const auto authority = url.substr(authority_start, authority_end == std::string_view::npos
                                                         ? std::string_view::npos
                                                         : authority_end - authority_start);
  // These characters would split the value into several sources or end the directive once it is
  // placed in the policy.
  if (authority.empty() || authority.find_first_of(" ;'\"") != std::string_view::npos) {
    return {};
  }
  return std::string(url.substr(0, authority_start)) + std::string(authority);
}

std::string content_policy(std::string_view platform_base_url, std::uint16_t engine_port) {
  std::string platform = origin_of(platform_base_url);
  if (!platform.empty()) {
    // The space separates this entry from the one before it in `connect-src`.
    platform.insert(0, " ");
  }
  const std::string loopback_http = " http://localhost:* http://127.0.0.1:*";
  return "default-src 'self'; "
         "script-src 'self'; "
         "style-src 'self' 'unsafe-inline'; "
         "img-src 'self' data: blob:" +
         loopback_http +
         " https:; "
         "font-src 'self' data:; "
         "connect-src 'self'" +
         loopback_http + " ws://localhost:* ws://127.0.0.1:*" + platform +
         "; "
         "frame-src 'self'" +
         loopback_http +
         "; "
         "media-src 'self' blob: http://127.0.0.1:" +
         std::to_string(engine_port) +
         "; "
         "worker-src 'self' blob:; "
         "object-src 'none'; "
         "base-uri 'self'";
}

}  // namespace norb::webui
