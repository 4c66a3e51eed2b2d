#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace norb::text {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Decodes UTF-8, replacing each maximal invalid subpart with U+FFFD (the same
// substitution browsers and most runtimes use), so a tail cut inside a
// multi-byte character starts with one replacement character.
std::u32string decode_utf8_lossy(std::string_view bytes);

// The same decoding, re-encoded as valid UTF-8.
std::string utf8_lossy(std::string_view bytes);

void append_utf8(std::string& out, char32_t code_point);

}  // namespace norb::text
