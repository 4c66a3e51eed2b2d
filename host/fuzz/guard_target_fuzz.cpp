// Coverage-guided check of guardTarget against a byte-level reading of its
// rules: every input holding a forbidden character or naming an executable
// must be refused with the right text, and nothing else may be refused. Web
// addresses name an executable only through their path.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "commands/guard.hpp"

namespace {

// C1 controls U+0080..U+009F are the only code points encoded as C2 80..C2 9F,
// and no valid or invalid sequence can swallow a C2 lead byte or an ASCII byte.
bool has_control(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte < 0x20 || byte == 0x7F) {
      return true;
    }
    if (byte == 0xC2 && i + 1 < bytes.size()) {
      const auto next = static_cast<unsigned char>(bytes[i + 1]);
      if (next >= 0x80 && next <= 0x9F) {
        return true;
      }
    }
  }
  return false;
}

bool has_metacharacter(std::string_view bytes) {
  return bytes.find_first_of("\"&<>^|") != std::string_view::npos;
}

// ASCII letters lowered, KELVIN SIGN read as "k" (the one non-ASCII code
// point whose lower-case form is a lone ASCII letter); other bytes kept.
std::string lowered(std::string_view bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (bytes.substr(i, 3) == "\xE2\x84\xAA") {
      out.push_back('k');
      i += 2;
    } else if (c >= 'A' && c <= 'Z') {
      out.push_back(static_cast<char>(c - 'A' + 'a'));
    } else {
      out.push_back(c);
    }
  }
  return out;
}

bool names_executable(std::string_view bytes) {
  std::string text = lowered(bytes);
  text.resize(std::min(text.find_first_of("?#"), text.size()));
  // A web address names a file only by its path: the host name is no file.
  const std::size_t first = std::min(text.find_first_not_of(' '), text.size());
  for (const std::string_view scheme : {"http://", "https://"}) {
    if (std::string_view(text).substr(first).starts_with(scheme)) {
      const std::size_t path = text.find_first_of("/\\", first + scheme.size());
      text = path == std::string::npos ? std::string() : text.substr(path);
      break;
    }
  }
  for (const char* extension : {".exe", ".bat", ".cmd", ".com", ".ps1", ".psm1", ".vbs", ".vbe",
                                ".js",  ".jse", ".wsf", ".wsh", ".msi", ".msp",  ".scr", ".hta",
                                ".cpl", ".jar", ".reg", ".lnk", ".pif", ".sh",   ".dll", ".sys"}) {
    if (text.ends_with(extension)) {
      return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::optional<std::string> expected;
  if (has_control(input)) {
    expected = std::string(norb::kRefusedControl);
  } else if (has_metacharacter(input)) {
    expected = std::string(norb::kRefusedMetacharacters);
  } else if (names_executable(input)) {
    expected = std::string(norb::kRefusedExecutable);
  }
  const std::optional<std::string> actual = norb::guard_target(input);
  if (actual != expected) {
    std::fprintf(stderr, "guard_target disagrees: expected \"%s\", got \"%s\"\n",
                 expected.value_or("accepted").c_str(), actual.value_or("accepted").c_str());
    __builtin_trap();
  }
  return 0;
}
