#include "commands/guard.hpp"

#include <array>

#include "text/utf8_lossy.hpp"

namespace norb {
namespace {

constexpr std::string_view kMetacharacters = "\"&<>^|";
constexpr std::array<std::string_view, 24> kExecutableExtensions = {
    ".exe", ".bat", ".cmd", ".com", ".ps1", ".psm1", ".vbs", ".vbe",
    ".js",  ".jse", ".wsf", ".wsh", ".msi", ".msp",  ".scr", ".hta",
    ".cpl", ".jar", ".reg", ".lnk", ".pif", ".sh",   ".dll", ".sys"};

// The part of a lower-cased target that names the file it opens: the text
// before any "?" or "#", and for a web address only its path, since the host
// name ("example.com") names no file.
std::string_view named_file(std::string_view lowered) {
  std::string_view text = lowered.substr(0, std::min(lowered.find_first_of("?#"), lowered.size()));
  const std::size_t start = std::min(text.find_first_not_of(' '), text.size());
  const std::string_view trimmed = text.substr(start);
  for (std::string_view scheme : {std::string_view("http://"), std::string_view("https://")}) {
    if (trimmed.starts_with(scheme)) {
      // Browsers read a backslash in a web address as a slash.
      const std::size_t path = trimmed.find_first_of("/\\", scheme.size());
      return path == std::string_view::npos ? std::string_view() : trimmed.substr(path);
    }
  }
  return text;
}

}  // namespace

bool is_control_code_point(char32_t code_point) {
  return code_point < 32 || (code_point >= 127 && code_point <= 159);
}

bool has_control_character(std::string_view text) {
  for (char32_t code_point : text::decode_utf8_lossy(text)) {
    if (is_control_code_point(code_point)) {
      return true;
    }
  }
  return false;
}

std::string lower_for_ascii_match(std::string_view text) {
  // Full Unicode lower-casing maps exactly two non-ASCII code points to
  // anything containing ASCII: KELVIN SIGN to "k" and LATIN CAPITAL LETTER I
  // WITH DOT ABOVE to "i" + COMBINING DOT ABOVE. Every other non-ASCII code
  // point stays non-ASCII, so keeping it as it is gives the same answer to any
  // comparison with ASCII text.
  std::string out;
  out.reserve(text.size());
  for (char32_t code_point : text::decode_utf8_lossy(text)) {
    if (code_point >= U'A' && code_point <= U'Z') {
      out.push_back(static_cast<char>(code_point - U'A' + U'a'));
    } else if (code_point == 0x212A) {
      out.push_back('k');
    } else if (code_point == 0x0130) {
      out.push_back('i');
      text::append_utf8(out, 0x0307);
    } else {
      text::append_utf8(out, code_point);
    }
  }
  return out;
}

std::optional<std::string> guard_target(std::string_view target) {
  if (has_control_character(target)) {
    return std::string(kRefusedControl);
  }
  if (target.find_first_of(kMetacharacters) != std::string_view::npos) {
    return std::string(kRefusedMetacharacters);
  }
  const std::string lowered = lower_for_ascii_match(target);
  const std::string_view named = named_file(lowered);
  for (std::string_view extension : kExecutableExtensions) {
    if (named.ends_with(extension)) {
      return std::string(kRefusedExecutable);
    }
  }
  return std::nullopt;
}

}  // namespace norb
