/*
 * Extracts pids, socket inodes and image names from text that netstat, tasklist and /proc produce.
 * Nothing here runs a tool or opens a file, so the caller supplies the text. The two table readers
 * walk it with for_each_line, split a line with fields and convert columns with parse_number. The
 * helpers pass around views into the caller's text, while the exported functions return numbers,
 * flags or copied strings.
 */
#include "platform/sweep_parsers.hpp"

#include <charconv>
#include <limits>

namespace norb::platform {
namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_space(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && is_space(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

// A run of whitespace is one separator and never yields an empty field, so column indexes hold
// however the columns are padded: "  TCP   x " gives "TCP" and "x".
std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_space(line[i])) {
      ++i;
    }
    const std::size_t start = i;
    while (i < line.size() && !is_space(line[i])) {
      ++i;
    }
    if (i > start) {
      out.push_back(line.substr(start, i - start));
    }
  }
  return out;
}

// fn returns true to get the next line and false to stop. A last line without '\n' is still passed
// on, while a final '\n' adds no extra empty line.
template <class Fn>
void for_each_line(std::string_view text, Fn&& fn) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    if (!fn(line)) {
      return;
    }
    if (end == std::string_view::npos) {
      return;
    }
    text.remove_prefix(end + 1);
  }
}

// The whole text has to be the number. from_chars stops at the first foreign character, so "12x"
// leaves ptr short of end and is refused, as are empty text and values too large for T.
template <class T>
std::optional<T> parse_number(std::string_view text, int base) {
  T value{};
  const auto* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value, base);
  if (ec != std::errc{} || ptr != end || text.empty()) {
    return std::nullopt;
  }
  return value;
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Only text is lowered, so prefix must be given in lower case.
bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) {
    return false;
  }
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (ascii_lower(text[i]) != prefix[i]) {
      return false;
    }
  }
  return true;
}

// Loopback and wildcard forms of a local address in /proc/net/tcp{,6}: a
// listener on any of them stops a bind on 127.0.0.1.
bool blocks_loopback(std::string_view address) {
  return address == "0100007F" || address == "00000000" ||
         address == "00000000000000000000000000000000" ||
         address == "0000000000000000FFFF00000100007F";
}

}  // namespace

std::optional<std::uint32_t> netstat_listening_pid(std::string_view output, std::uint16_t port) {
  const std::string needle = "127.0.0.1:" + std::to_string(port);
  std::optional<std::uint32_t> pid;
  for_each_line(output, [&](std::string_view line) {
    if (line.find(needle) == std::string_view::npos ||
        line.find("LISTENING") == std::string_view::npos) {
      return true;
    }
    const auto parts = fields(line);
    if (parts.empty()) {
      return true;
    }
    // A last field that is not a number leaves pid empty, and the search goes on with the next
    // line.
    pid = parse_number<std::uint32_t>(parts.back(), 10);
    return !pid.has_value();
  });
  return pid;
}

bool tasklist_names_node(std::string_view output) {
  // The closing quote is part of the prefix, so "nodejs.exe" does not match.
  return starts_with_ignoring_ascii_case(output, "\"node.exe\"") ||
         starts_with_ignoring_ascii_case(output, "\"node\"");
}

std::string first_output_line(std::string_view output) {
  // Only wholly empty output gives "?"; a blank first line gives an empty string.
  if (output.empty()) {
    return "?";
  }
  std::string_view line = output.substr(0, output.find('\n'));
  if (!line.empty() && line.back() == '\r') {
    line.remove_suffix(1);
  }
  return std::string(trim(line));
}

std::vector<std::uint64_t> proc_net_listening_inodes(std::string_view table, std::uint16_t port) {
  std::vector<std::uint64_t> inodes;
  bool header = true;
  for_each_line(table, [&](std::string_view line) {
    if (header) {
      header = false;
      return true;
    }
    // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode ...
    const auto parts = fields(line);
    // State 0A is a listening socket. The tx:rx and tr:when pairs count as one field each, which
    // puts the inode at index 9.
    if (parts.size() < 10 || parts[3] != "0A") {
      return true;
    }
    const std::string_view local = parts[1];
    const std::size_t colon = local.rfind(':');
    if (colon == std::string_view::npos) {
      return true;
    }
    const auto local_port = parse_number<std::uint16_t>(local.substr(colon + 1), 16);
    const auto inode = parse_number<std::uint64_t>(parts[9], 10);
    // The port column is hexadecimal, so 1F90 matches port 8080. A port that does not parse is an
    // empty optional, which never equals port.
    if (local_port == port && inode && *inode != 0 && blocks_loopback(local.substr(0, colon))) {
      inodes.push_back(*inode);
    }
    return true;
  });
  return inodes;
}

std::optional<std::uint64_t> socket_inode_from_link(std::string_view link) {
  constexpr std::string_view kPrefix = "socket:[";
  // At least one character must stand between the brackets: the prefix is 8 long, so "socket:[]"
  // with its 9 is refused.
  if (link.size() <= kPrefix.size() + 1 || link.substr(0, kPrefix.size()) != kPrefix ||
      link.back() != ']') {
    return std::nullopt;
  }
  return parse_number<std::uint64_t>(link.substr(kPrefix.size(), link.size() - kPrefix.size() - 1),
                                     10);
}

bool is_node_image(std::string_view comm, std::string_view exe_basename) {
  return comm == "node" || exe_basename == "node" || exe_basename == "nodejs";
}

}  // namespace norb::platform
