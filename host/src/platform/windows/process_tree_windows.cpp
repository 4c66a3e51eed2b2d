#include <windows.h>

#include <tlhelp32.h>

#include <string>
#include <vector>

#include "platform/process_tree.hpp"
#include "platform/windows/win_util.hpp"
#include "platform/windows_command_line.hpp"

namespace norb::platform {

Result<std::vector<ProcessEntry>> process_snapshot() {
  win::UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot.valid()) {
    return Error{"failed to list processes: " + win::last_error_text()};
  }
  std::vector<ProcessEntry> entries;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
       more = Process32NextW(snapshot.get(), &entry)) {
    entries.push_back(ProcessEntry{entry.th32ProcessID, entry.th32ParentProcessID, 0});
  }
  return entries;
}

Status terminate_process_tree(std::uint32_t pid) {
  // taskkill /T ends the descendants too. It runs without a console window;
  // its output and result carry nothing we use.
  auto root = win::system_root();
  const std::string taskkill = root ? *root + "\\System32\\taskkill.exe" : "taskkill";
  win::run_and_wait(windows_cmd::taskkill_argv(taskkill, pid));
  return Ok{};
}

// Windows has no sessions of processes; a console's shell owns its tree.
Status terminate_session(std::uint32_t leader) { return terminate_process_tree(leader); }

}  // namespace norb::platform
