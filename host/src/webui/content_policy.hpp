#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace norb::webui {

// The origin ("scheme://host[:port]") of a URL, or "" when it has none.
std::string origin_of(std::string_view url);

// The content policy sent with every page of the UI.
std::string content_policy(std::string_view platform_base_url, std::uint16_t engine_port);

}  // namespace norb::webui
