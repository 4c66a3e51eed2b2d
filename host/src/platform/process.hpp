#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/result.hpp"

namespace norb::platform {

using ProcessId = std::uint32_t;

// Where a child's standard output or error goes. When the file cannot be
// opened the stream goes to the null device instead.
struct OutputFile {
  std::filesystem::path path;
  // Empty the file when opening it. Writes always append, so two handles on
  // one file never write over each other.
  bool truncate = false;
};

struct SpawnOptions {
  std::filesystem::path program;  // absolute path
  std::vector<std::string> args;  // after the program
  std::optional<std::filesystem::path> working_dir;
  // Added to the host's own environment, replacing same-named variables.
  std::vector<std::pair<std::string, std::string>> env_overrides;
  std::optional<OutputFile> stdout_file;
  std::optional<OutputFile> stderr_file;
};

// A started child (standard input from the null device, no console window, no
// inherited host descriptors). Dropping it releases the handle without
// stopping the process.
class ChildProcess {
 public:
  ChildProcess(ProcessId pid, std::intptr_t native_handle);
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  [[nodiscard]] ProcessId pid() const { return pid_; }
  // The process handle on Windows; 0 elsewhere.
  [[nodiscard]] std::intptr_t native_handle() const { return native_handle_; }

  // Ends the process and every descendant, then waits for the process.
  void kill_tree_and_wait();

 private:
  void release();

  ProcessId pid_ = 0;
  std::intptr_t native_handle_ = 0;  // the process handle on Windows; unused elsewhere
};

// Starts a program. Linux: in a session of its own so its tree can be ended
// together; Windows: without a console window.
Result<ChildProcess> spawn(const SpawnOptions& options);

// The running program's own file.
Result<std::filesystem::path> current_executable();

// This process's id.
ProcessId current_process_id();

// The final, absolute path of an existing file (symbolic links resolved).
Result<std::filesystem::path> canonical_path(const std::filesystem::path& path);

// Creates or truncates `path` and writes `bytes`; the system's error text on failure.
Status write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

}  // namespace norb::platform
