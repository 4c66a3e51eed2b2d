#pragma once

#include <string_view>

namespace norb::spelling {

// The English (United States) Hunspell dictionary compiled into the program:
// the affix rules and the word list, byte for byte.
std::string_view embedded_affix();
std::string_view embedded_words();

}  // namespace norb::spelling
