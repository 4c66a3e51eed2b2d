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
#include <vector>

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

struct StatFields {
  std::uint32_t parent = 0;
  std::uint32_t session = 0;
};

// The parent pid and session id from /proc/<pid>/stat: "pid (comm) state ppid
// pgrp session ...". The command name may itself contain ") ", so the fields
// start after the last ')'.
std::optional<StatFields> fields_from_stat(std::string_view stat) {
  auto close = stat.rfind(')');
  if (close == std::string_view::npos) {
    return std::nullopt;
  }
  std::string_view rest = stat.substr(close + 1);
  std::array<std::string_view, 4> fields{};  // state, ppid, pgrp, session
  for (std::string_view& field : fields) {
    auto begin = rest.find_first_not_of(' ');
    if (begin == std::string_view::npos) {
      return std::nullopt;
    }
    rest = rest.substr(begin);
    auto end = rest.find(' ');
    field = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  }
  auto parent = parse_pid(fields[1]);
  auto session = parse_pid(fields[3]);
  if (!parent || !session) {
    return std::nullopt;
  }
  return StatFields{*parent, *session};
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
    if (auto fields = fields_from_stat(*stat)) {
      entries.push_back(ProcessEntry{*pid, fields->parent, fields->session});
    }
  }
  return entries;
}

namespace {

bool addressable(std::uint32_t pid) {
  // 0 and negative values address process groups in kill(); never send those.
  return pid != 0 && pid <= static_cast<std::uint32_t>(INT_MAX);
}

void kill_all(const std::vector<std::uint32_t>& pids) {
  const auto self = static_cast<std::uint32_t>(::getpid());
  for (std::uint32_t member : pids) {
    if (member != self && addressable(member)) {
      ::kill(static_cast<pid_t>(member), SIGKILL);
    }
  }
}

}  // namespace

Status terminate_process_tree(std::uint32_t pid) {
  if (!addressable(pid)) {
    return Error{"invalid process id " + std::to_string(pid)};
  }
  auto snapshot = process_snapshot();
  if (!snapshot) {
    return snapshot.error();
  }
  // Parents go first so that none of them can start new children meanwhile.
  kill_all(process_tree(snapshot.value(), pid));
  return Ok{};
}

Status terminate_session(std::uint32_t leader) {
  if (!addressable(leader)) {
    return Error{"invalid process id " + std::to_string(leader)};
  }
  // A member that forked between the listing and its end left a child the
  // first round did not see; the second round finds it.
  for (int round = 0; round < 2; ++round) {
    auto snapshot = process_snapshot();
    if (!snapshot) {
      return snapshot.error();
    }
    std::vector<std::uint32_t> members = session_members(snapshot.value(), leader);
    if (members.size() <= 1 && round > 0) {
      break;
    }
    kill_all(members);
  }
  return Ok{};
}

}  // namespace norb::platform
