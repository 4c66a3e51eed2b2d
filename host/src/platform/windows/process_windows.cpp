/*
 * Starts child processes with their output sent to files, ends them with their descendants, and
 * offers a few path and file helpers. spawn gathers standard handles, environment and command line
 * in a StartRequest and moves the resulting process handle into a ChildProcess. That object owns
 * the handle, and a handle of 0 marks it as empty. kill_tree_and_wait also releases the handle, so
 * calling it again does nothing.
 */
#include <windows.h>

#include "platform/path_text.hpp"
#include "platform/process.hpp"
#include "platform/windows/stored_environment.hpp"
#include "platform/windows/win_util.hpp"
#include "platform/windows_command_line.hpp"
#include "platform/windows_environment.hpp"

namespace norb::platform {
namespace {

using win::UniqueHandle;

// The host's environment with `overrides` replacing same-named entries, as a
// block sorted by name: CreateProcess expects the order, and programs that
// search the block (the C runtime among them) can miss entries out of order.
std::wstring environment_block(const std::vector<std::pair<std::string, std::string>>& overrides) {
  std::vector<windows_env::Entry> extra;
  for (const auto& [name, value] : overrides) {
    extra.emplace_back(win::widen(name), win::widen(value));
  }
  return windows_env::make_block(windows_env::merge(host_environment(), {}, extra));
}

// Falls back to the null device when no file is asked for or the file cannot be opened, so a bad
// log path does not stop the launch.
UniqueHandle open_output(const std::optional<OutputFile>& file) {
  if (file) {
    const std::wstring path = file->path.wstring();
    // Full sharing lets stdout_file and stderr_file name the same path, with both handles open at
    // once.
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    bool ready = true;
    // Emptying takes an open of its own, because the OPEN_ALWAYS below keeps existing content. If
    // it fails, the output goes to the null device and not after the old text.
    if (file->truncate) {
      UniqueHandle emptied(CreateFileW(path.c_str(), GENERIC_WRITE, share, nullptr, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
      ready = emptied.valid();
    }
    if (ready) {
      // Append-only access: writes from both streams land at the end.
      SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
      UniqueHandle handle(CreateFileW(path.c_str(), FILE_APPEND_DATA | SYNCHRONIZE, share,
                                      &inheritable, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
      if (handle.valid()) {
        return handle;
      }
    }
  }
  return win::open_null_device(GENERIC_WRITE);
}

}  // namespace

ChildProcess::ChildProcess(ProcessId pid, std::intptr_t native_handle)
    : pid_(pid), native_handle_(native_handle) {}

// The source is left with 0 in both fields, so its destructor closes nothing.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, 0)), native_handle_(std::exchange(other.native_handle_, 0)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  // Without this check, a self-move would close the handle and lose the process.
  if (this != &other) {
    release();
    pid_ = std::exchange(other.pid_, 0);
    native_handle_ = std::exchange(other.native_handle_, 0);
  }
  return *this;
}

ChildProcess::~ChildProcess() { release(); }

void ChildProcess::release() {
  if (native_handle_ != 0) {
    CloseHandle(reinterpret_cast<HANDLE>(native_handle_));
  }
  native_handle_ = 0;
  pid_ = 0;
}

void ChildProcess::kill_tree_and_wait() {
  if (native_handle_ == 0) {
    return;
  }
  const auto root = win::system_root();
  const std::string taskkill = root ? *root + "\\System32\\taskkill.exe" : "taskkill";
  // The pid still names this child: Windows does not reuse a pid while a handle to its process is
  // open, and release comes last.
  win::run_and_wait(windows_cmd::taskkill_argv(taskkill, pid_));
  // Waits for the direct child only and without a time limit, so this blocks for as long as that
  // process lives.
  WaitForSingleObject(reinterpret_cast<HANDLE>(native_handle_), INFINITE);
  release();
}

Result<ChildProcess> spawn(const SpawnOptions& options) {
  UniqueHandle input = win::open_null_device(GENERIC_READ);
  UniqueHandle output = open_output(options.stdout_file);
  UniqueHandle errors = open_output(options.stderr_file);
  // The request keeps a bare pointer to this block, so it has to outlive start_process. The same
  // goes for the three standard handles above, which close when spawn returns.
  const std::wstring environment = environment_block(options.env_overrides);

  // The program's path comes first, as programs expect their own name in argument 0;
  // request.application names the file to run separately.
  std::vector<std::string> argv{path_utf8(options.program)};
  argv.insert(argv.end(), options.args.begin(), options.args.end());
  win::StartRequest request;
  request.application = options.program.wstring();
  request.command_line = win::widen(windows_cmd::command_line(argv));
  if (options.working_dir) {
    request.working_dir = options.working_dir->wstring();
  }
  request.environment = environment.c_str();
  request.std_input = input.get();
  request.std_output = output.get();
  request.std_error = errors.get();
  auto started = win::start_process(request);
  if (!started) {
    return started.error();
  }
  const DWORD pid = started.value().pid;
  // release hands the handle over, so it is closed by the ChildProcess and not by the started
  // result.
  return ChildProcess(pid, reinterpret_cast<std::intptr_t>(started.value().process.release()));
}

Result<std::filesystem::path> current_executable() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) {
      return Error{win::last_error_text()};
    }
    // A length equal to the buffer size means the path was cut; the loop tries again with twice
    // the room.
    if (length < buffer.size()) {
      return std::filesystem::path(std::wstring(buffer.data(), length));
    }
    buffer.resize(buffer.size() * 2);
  }
}

ProcessId current_process_id() { return GetCurrentProcessId(); }

Result<std::filesystem::path> canonical_path(const std::filesystem::path& path) {
  // Asking for no access is enough to query the name, and backup semantics allow a directory to be
  // opened. The path must exist, since the name is taken from the open file.
  UniqueHandle handle(CreateFileW(path.wstring().c_str(), 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle.valid()) {
    return Error{win::last_error_text()};
  }
  // The final name, links resolved, in the extended-length form ("\\?\C:\...").
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetFinalPathNameByHandleW(handle.get(), buffer.data(), static_cast<DWORD>(buffer.size()),
                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) {
      return Error{win::last_error_text()};
    }
    if (length < buffer.size()) {
      buffer.resize(length);
      return std::filesystem::path(buffer);
    }
    // When the buffer is too small, length is the size needed, so the next round normally
    // succeeds.
    buffer.resize(length + 1);
  }
}

Status write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  UniqueHandle handle(CreateFileW(path.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle.valid()) {
    return Error{win::last_error_text()};
  }
  std::size_t written = 0;
  while (written < bytes.size()) {
    // Each write is capped at 1 GiB so that the count fits a DWORD; 2.5 GiB goes out as 1, 1 and
    // 0.5.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - written, 1U << 30));
    DWORD count = 0;
    if (!WriteFile(handle.get(), bytes.data() + written, chunk, &count, nullptr)) {
      return Error{win::last_error_text()};
    }
    written += count;
  }
  // Closed by hand because the destructor could not report an error from closing. release first
  // gives up ownership, so the handle is not closed twice.
  if (!CloseHandle(handle.release())) {
    return Error{win::last_error_text()};
  }
  return Ok{};
}

}  // namespace norb::platform
