#pragma once

#include <filesystem>
#include <string>

#include "core/result.hpp"

namespace norb::platform {

struct UrlSchemeRegistration {
  std::string scheme;        // "norb"
  std::string display_name;  // "NORB"
  std::string identifier;    // names the handler entry
  std::filesystem::path program;
};

// Makes `program` the current user's handler of `scheme` URLs. Linux: a
// desktop entry in $XDG_DATA_HOME/applications set as the default handler in
// $XDG_CONFIG_HOME/mimeapps.list; Windows: HKCU\Software\Classes\<scheme>.
Status register_url_scheme(const UrlSchemeRegistration& registration);

}  // namespace norb::platform
