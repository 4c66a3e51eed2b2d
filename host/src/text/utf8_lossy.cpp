/*
 * Decodes arbitrary bytes as UTF-8 into code points and can encode the result again as valid
 * UTF-8. Decoding does not fail: each ill-formed sequence becomes one replacement character, and
 * reading resumes at the first byte that did not fit. The re-encoding variant is simply the
 * decoder followed by the encoder for each code point.
 */
#include "text/utf8_lossy.hpp"

#include <cstdint>

namespace norb::text {
namespace {

bool is_continuation(unsigned char byte) { return (byte & 0xC0U) == 0x80U; }

// Valid range of the second byte for a given lead byte (Unicode table 3-7).
bool second_byte_ok(unsigned char lead, unsigned char second) {
  // The narrowed ranges shut out overlong forms after E0 and F0, surrogates after ED and values
  // above U+10FFFF after F4.
  switch (lead) {
    case 0xE0:
      return second >= 0xA0 && second <= 0xBF;
    case 0xED:
      return second >= 0x80 && second <= 0x9F;
    case 0xF0:
      return second >= 0x90 && second <= 0xBF;
    case 0xF4:
      return second >= 0x80 && second <= 0x8F;
    default:
      return is_continuation(second);
  }
}

}  // namespace

std::u32string decode_utf8_lossy(std::string_view bytes) {
  std::u32string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      out.push_back(lead);
      ++i;
      continue;
    }
    std::size_t length = 0;
    char32_t code_point = 0;
    // C0 and C1 could only start overlong forms, and F5 and above would exceed U+10FFFF. They fall
    // to the last branch together with stray continuation bytes, one replacement each.
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      code_point = lead & 0x1FU;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      code_point = lead & 0x0FU;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      code_point = lead & 0x07U;
    } else {
      out.push_back(kReplacementCharacter);
      ++i;
      continue;
    }
    std::size_t consumed = 1;
    bool complete = true;
    // Stops at the first byte that does not fit without consuming it: E2 82 41 gives one
    // replacement for two bytes, and 41 is then read as "A".
    for (; consumed < length; ++consumed) {
      if (i + consumed >= bytes.size()) {
        complete = false;
        break;
      }
      const auto byte = static_cast<unsigned char>(bytes[i + consumed]);
      const bool ok = consumed == 1 ? second_byte_ok(lead, byte) : is_continuation(byte);
      if (!ok) {
        complete = false;
        break;
      }
      // Each continuation byte adds six bits. For E2 82 AC the value goes from 0x2 to 0x82 to
      // 0x20AC.
      code_point = (code_point << 6U) | (byte & 0x3FU);
    }
    if (complete) {
      out.push_back(code_point);
    } else {
      out.push_back(kReplacementCharacter);
    }
    // At least the lead byte is consumed, so the loop always advances.
    i += consumed;
  }
  return out;
}

// The size of the value selects one to four bytes: U+00E9 becomes C3 A9. The value is not checked,
// so callers must pass a valid code point.
void append_utf8(std::string& out, char32_t code_point) {
  const auto cp = static_cast<std::uint32_t>(code_point);
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0U | (cp >> 6U)));
    out.push_back(static_cast<char>(0x80U | (cp & 0x3FU)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0U | (cp >> 12U)));
    out.push_back(static_cast<char>(0x80U | ((cp >> 6U) & 0x3FU)));
    out.push_back(static_cast<char>(0x80U | (cp & 0x3FU)));
  } else {
    out.push_back(static_cast<char>(0xF0U | (cp >> 18U)));
    out.push_back(static_cast<char>(0x80U | ((cp >> 12U) & 0x3FU)));
    out.push_back(static_cast<char>(0x80U | ((cp >> 6U) & 0x3FU)));
    out.push_back(static_cast<char>(0x80U | (cp & 0x3FU)));
  }
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  // Only a starting size, since one invalid byte grows to the three bytes of U+FFFD.
  out.reserve(bytes.size());
  for (char32_t code_point : decode_utf8_lossy(bytes)) {
    append_utf8(out, code_point);
  }
  return out;
}

}  // namespace norb::text
