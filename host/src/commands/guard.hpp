#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace norb {

inline constexpr std::string_view kRefusedControl = "Refused: target contains control characters";
inline constexpr std::string_view kRefusedMetacharacters =
    "Refused: target contains shell metacharacters";
inline constexpr std::string_view kRefusedExecutable =
    "Refused: target points to an executable or script file";

// Checks a target before it is handed to the system's handler: no control
// characters (by code point), no shell metacharacters, and not naming an
// executable or script (the lower-cased text before any "?" or "#" must not
// end with such an extension). Returns the refusal, or nullopt to accept.
std::optional<std::string> guard_target(std::string_view target);

// Code points below 32 and from 127 to 159.
bool is_control_code_point(char32_t code_point);

// Whether the UTF-8 text holds a control code point.
bool has_control_character(std::string_view text);

// The text lower-cased as full Unicode lower-casing would, for every purpose
// of comparing it with ASCII: see the definition.
std::string lower_for_ascii_match(std::string_view text);

}  // namespace norb
