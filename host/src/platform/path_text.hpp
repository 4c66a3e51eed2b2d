#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace norb::platform {

// Paths as UTF-8 text, whatever the system's narrow encoding is.
inline std::string path_utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

inline std::filesystem::path path_from_utf8(std::string_view text) {
  return {std::u8string(text.begin(), text.end())};
}

}  // namespace norb::platform
