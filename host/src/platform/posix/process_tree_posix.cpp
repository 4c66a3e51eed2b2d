#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/process_tree.hpp"

namespace norb::platform {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

std::optional<std::uint32_t> parse_pid(std::string_view text) {
  std::uint32_t value = 0;
  const auto* end = text.data() + text.size();
  auto [ptr, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || ptr != end || text.empty()) {
    return std::nullopt;
  }
  return value;
}

// The parent pid from /proc/<pid>/stat: "pid (comm) state ppid ...". The command
// name may itself contain ") ", so the fields start after the last ')'.
std::optional<std::uint32_t> parent_from_stat(std::string_view stat) {
  auto close = stat.rfind(')');
  if (close == std::string_view::npos) {
    return std::nullopt;
  }
  std::string_view rest = stat.substr(close + 1);
  // " S 1234 ..."
  auto state = rest.find_first_not_of(' ');
  if (state == std::string_view::npos) {
    return std::nullopt;
  }
  rest = rest.substr(state + 1);
  auto begin = rest.find_first_not_of(' ');
  if (begin == std::string_view::npos) {
    return std::nullopt;
  }
  rest = rest.substr(begin);
  return parse_pid(rest.substr(0, rest.find(' ')));
}

std::optional<std::string> read_small_file(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return std::nullopt;
  }
  std::string text;
  std::array<char, 512> chunk{};
  for (;;) {
    ssize_t count = ::read(fd, chunk.data(), chunk.size());
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count <= 0) {
      break;
    }
    text.append(chunk.data(), static_cast<std::size_t>(count));
  }
  ::close(fd);
  return text;
}

}  // namespace

Result<std::vector<ProcessEntry>> process_snapshot() {
  std::unique_ptr<DIR, DirCloser> proc(opendir("/proc"));
  if (!proc) {
    return Error{"failed to list processes: " + std::generic_category().message(errno)};
  }
  std::vector<ProcessEntry> entries;
  while (const dirent* entry = readdir(proc.get())) {
    auto pid = parse_pid(entry->d_name);
    if (!pid) {
      continue;
    }
    // A process may end between the listing and the read; it is simply left out.
    auto stat = read_small_file("/proc/" + std::string(entry->d_name) + "/stat");
    if (!stat) {
      continue;
    }
    if (auto parent = parent_from_stat(*stat)) {
      entries.push_back(ProcessEntry{*pid, *parent});
    }
  }
  return entries;
}

Status terminate_process_tree(std::uint32_t pid) {
  // 0 and negative values address process groups in kill(); never send those.
  if (pid == 0 || pid > static_cast<std::uint32_t>(INT_MAX)) {
    return Error{"invalid process id " + std::to_string(pid)};
  }
  auto snapshot = process_snapshot();
  if (!snapshot) {
    return snapshot.error();
  }
  const auto self = static_cast<std::uint32_t>(::getpid());
  // Parents go first so that none of them can start new children meanwhile.
  for (std::uint32_t member : process_tree(snapshot.value(), pid)) {
    if (member != self && member <= static_cast<std::uint32_t>(INT_MAX)) {
      ::kill(static_cast<pid_t>(member), SIGKILL);
    }
  }
  return Ok{};
}

}  // namespace norb::platform
