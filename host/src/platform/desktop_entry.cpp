/*
 * Builds desktop entry text and edits mimeapps.list text, leaving file access to the caller.
 * Quoting has two layers whose order matters: exec_argument applies the Exec key's own quoting and
 * percent doubling first, then escape_string_value adds the escaping of string values in general.
 * The mimeapps.list edit works on a copy split into lines and joins them again, so running it
 * twice with the same arguments rewrites the entry in place instead of adding another.
 */
#include "platform/desktop_entry.hpp"

#include <vector>

namespace norb::platform::desktop_entry {
namespace {

constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
constexpr std::string_view kDefaultSection = "[Default Applications]";

// Works in one pass, so a backslash added here is not escaped again. A newline in the text becomes
// two characters and cannot start a new key line.
std::string escape_string_value(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  // Carriage returns are stripped only at the end, so lines from a CRLF file still compare equal
  // to the section header.
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) {
      break;
    }
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace

// An empty argument becomes a pair of quotes, since otherwise it would vanish from the command
// line. For example, a$b is first quoted as "a\$b", and the value escaping then makes it "a\\$b".
std::string exec_argument(std::string_view argument) {
  std::string quoted;
  if (argument.empty() || argument.find_first_of(kReserved) != std::string_view::npos) {
    quoted.push_back('"');
    for (char c : argument) {
      if (c == '"' || c == '`' || c == '$' || c == '\\') {
        quoted.push_back('\\');
      }
      quoted.push_back(c);
    }
    quoted.push_back('"');
  } else {
    quoted = argument;
  }
  // A literal percent sign is written twice so it is not read as a field code.
  std::string percent_safe;
  for (char c : quoted) {
    percent_safe.push_back(c);
    if (c == '%') {
      percent_safe.push_back('%');
    }
  }
  return escape_string_value(percent_safe);
}

std::string url_handler_entry(std::string_view display_name, std::string_view program,
                              std::string_view scheme) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=" +
         escape_string_value(display_name) +
         "\n"
         "Exec=" +
         exec_argument(program) +
         " %u\n"
         "Terminal=false\n"
         "NoDisplay=true\n"
         "MimeType=x-scheme-handler/" +
         std::string(scheme) + ";\n";
}

std::string with_default_handler(std::string_view mimeapps, std::string_view mime_type,
                                 std::string_view desktop_id) {
  const std::string entry = std::string(mime_type) + "=" + std::string(desktop_id) + ";";
  std::vector<std::string> lines = split_lines(mimeapps);
  bool in_section = false;
  std::size_t insert_at = std::string::npos;
  bool replaced = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = trim(lines[i]);
    if (line.starts_with("[")) {
      in_section = line == kDefaultSection;
      if (in_section) {
        insert_at = i + 1;
      }
      continue;
    }
    if (!in_section) {
      continue;
    }
    if (!line.empty() && !line.starts_with("#")) {
      // Keeps the insertion point just after the section's last entry: with the header at index 3,
      // entries at 4 and 5 and a blank line at 6, the new entry goes in at 6, ahead of the blank
      // line.
      insert_at = i + 1;
    }
    const std::size_t equals = line.find('=');
    if (equals != std::string_view::npos && trim(line.substr(0, equals)) == mime_type) {
      if (replaced) {
        lines[i].clear();  // a repeated key would shadow ours
      } else {
        lines[i] = entry;
        replaced = true;
      }
    }
  }
  if (!replaced) {
    if (insert_at == std::string::npos) {
      if (!lines.empty() && !trim(lines.back()).empty()) {
        lines.emplace_back();
      }
      lines.emplace_back(kDefaultSection);
      lines.push_back(entry);
    } else {
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insert_at), entry);
    }
  }
  std::string out;
  for (const auto& line : lines) {
    out += line;
    out.push_back('\n');
  }
  return out;
}

}  // namespace norb::platform::desktop_entry
