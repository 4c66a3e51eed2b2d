/*
 * Finds and kills process trees from the state Linux publishes under /proc. Each round takes a
 * fresh snapshot of parent and session ids, expands it from the root into a member set, and stops
 * members not seen before; once the set settles, everything collected is killed. Small helpers
 * give a process's command name and errno texts.
 */
#include "platform/posix/proc_scan.hpp"

#include <signal.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <vector>

namespace norb::platform::posix {
namespace {

struct ProcEntry {
  pid_t parent = 0;
  pid_t session = 0;
};

std::optional<ProcEntry> read_stat(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(file, text)) {
    return std::nullopt;
  }
  // "pid (comm) state ppid pgrp session ...": comm may hold spaces and parentheses.
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) {
    return std::nullopt;
  }
  // For "42 (a) b) S 7 42 42" the last ')' leaves " S 7 42 42", which reads as state S, parent 7,
  // group 42 and session 42.
  std::istringstream rest(text.substr(close + 1));
  char state = 0;
  long parent = 0;
  long group = 0;
  long session = 0;
  if (!(rest >> state >> parent >> group >> session)) {
    return std::nullopt;
  }
  return ProcEntry{static_cast<pid_t>(parent), static_cast<pid_t>(session)};
}

std::map<pid_t, ProcEntry> snapshot() {
  std::map<pid_t, ProcEntry> table;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    const auto pid = static_cast<pid_t>(std::stol(name));
    // A process that ended since the listing has no readable stat and is left out.
    if (auto stat = read_stat(pid)) {
      table.emplace(pid, *stat);
    }
  }
  return table;
}

// Repeats passes until nothing is added, because map order is by pid and a child may sort before
// its parent. With root 500, process 600 (parent 500) and process 40 (parent 600), the first pass
// adds 600 and the second adds 40.
std::set<pid_t> tree_members(const std::map<pid_t, ProcEntry>& table, pid_t root) {
  std::set<pid_t> members{root};
  bool grew = true;
  while (grew) {
    grew = false;
    for (const auto& [pid, entry] : table) {
      if (members.contains(pid)) {
        continue;
      }
      if (members.contains(entry.parent) || entry.session == root) {
        members.insert(pid);
        grew = true;
      }
    }
  }
  return members;
}

}  // namespace

void kill_process_tree(pid_t root) {
  // kill() treats 0 and negative ids as process groups or broadcasts, and 1 is init.
  if (root <= 1) {
    return;
  }
  std::set<pid_t> stopped;
  // Re-collect until a round finds nobody new: a process may have forked just
  // before it was stopped.
  for (int round = 0; round < 16; ++round) {
    bool found_new = false;
    for (pid_t pid : tree_members(snapshot(), root)) {
      if (stopped.insert(pid).second) {
        ::kill(pid, SIGSTOP);
        found_new = true;
      }
    }
    if (!found_new) {
      break;
    }
  }
  stopped.insert(root);
  for (pid_t pid : stopped) {
    ::kill(pid, SIGKILL);
  }
}

std::optional<std::string> process_comm(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/comm");
  std::string comm;
  if (!std::getline(file, comm)) {
    return std::nullopt;
  }
  return comm;
}

std::string error_text(int error) {
  std::string buffer(256, '\0');
  // GNU strerror_r returns the text, not necessarily in the buffer.
  const char* text = strerror_r(error, buffer.data(), buffer.size());
  return text;
}

}  // namespace norb::platform::posix
