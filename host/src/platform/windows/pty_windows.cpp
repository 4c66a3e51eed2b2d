#include <windows.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/process_tree.hpp"
#include "platform/pty.hpp"
#include "platform/windows/stored_environment.hpp"
#include "platform/windows/win_util.hpp"
#include "platform/windows_command_line.hpp"
#include "platform/windows_environment.hpp"

namespace norb::platform {
namespace {

using win::UniqueHandle;
using windows_env::Entry;

// Without a code, the last error is read at the call, so no other system call may come between the
// failure and this one. Failed HRESULTs are passed in as the code.
Error windows_error(std::string_view what, DWORD code = GetLastError()) {
  return Error{std::string(what) + ": " + win::error_text(code)};
}

struct PseudoConsoleCloser {
  void operator()(HPCON console) const { ClosePseudoConsole(console); }
};
using UniquePseudoConsole = std::unique_ptr<std::remove_pointer_t<HPCON>, PseudoConsoleCloser>;

class WindowsConsole final : public PtyConsole {
 public:
  WindowsConsole(UniquePseudoConsole console, UniqueHandle process, UniqueHandle stop)
      : console_(std::move(console)), process_(std::move(process)), stop_(std::move(stop)) {
    // Started in the body, when the handles that watch reads are already in place.
    watcher_ = std::thread([this] { watch(); });
  }
  WindowsConsole(const WindowsConsole&) = delete;
  WindowsConsole& operator=(const WindowsConsole&) = delete;
  WindowsConsole(WindowsConsole&&) = delete;
  WindowsConsole& operator=(WindowsConsole&&) = delete;
  ~WindowsConsole() override {
    // The event wakes the watcher even while the shell runs, and the join must finish before the
    // members it uses are destroyed. The close that follows does nothing if the watcher has
    // already closed the console.
    SetEvent(stop_.get());
    watcher_.join();
    close();
  }

  Status resize(PtySize size) override {
    // Held across the resize, so the watcher cannot close the console in the middle of it.
    std::lock_guard lock(mutex_);
    if (!console_) {
      return Ok{};  // the shell has ended; nothing left to size
    }
    HRESULT result = ResizePseudoConsole(
        console_.get(), COORD{static_cast<SHORT>(size.cols), static_cast<SHORT>(size.rows)});
    if (FAILED(result)) {
      return windows_error("failed to resize the terminal", static_cast<DWORD>(result));
    }
    return Ok{};
  }

  [[nodiscard]] bool runs_foreground_job() const override { return false; }

 private:
  // The pseudo-console keeps its output pipe open after the shell ends; closing
  // it when the shell ends lets the reader see the end of the output.
  void watch() {
    std::array<HANDLE, 2> handles{process_.get(), stop_.get()};
    // Returns on whichever handle is signalled first, and reports the lower index if both are, so
    // the end of the shell wins. On a stop, closing is left to the destructor.
    if (WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE,
                               INFINITE) == WAIT_OBJECT_0) {
      close();
    }
  }

  void close() {
    // Taken out under the lock but closed outside it, so resize does not wait for a slow close.
    // Whoever comes second finds console_ empty and closes nothing.
    UniquePseudoConsole console;
    {
      std::lock_guard lock(mutex_);
      console = std::move(console_);
    }
    // Closing waits for the console host to flush; the reader keeps draining meanwhile.
    console.reset();
  }

  std::mutex mutex_;
  UniquePseudoConsole console_;  // guarded by mutex_
  UniqueHandle process_;
  UniqueHandle stop_;
  std::thread watcher_;
};

class WindowsReader final : public PtyReader {
 public:
  explicit WindowsReader(UniqueHandle output) : output_(std::move(output)) {}

  Result<std::size_t> read(std::span<std::uint8_t> buffer) override {
    DWORD count = 0;
    if (!ReadFile(output_.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &count,
                  nullptr)) {
      DWORD error = GetLastError();
      // The pipe breaks once its write end is closed, which is the normal end of the output; the
      // caller sees it as 0 bytes read.
      if (error == ERROR_BROKEN_PIPE) {
        return std::size_t{0};
      }
      return windows_error("failed to read from the terminal", error);
    }
    return static_cast<std::size_t>(count);
  }

 private:
  UniqueHandle output_;
};

class WindowsWriter final : public PtyWriter {
 public:
  explicit WindowsWriter(UniqueHandle input) : input_(std::move(input)) {}

  Status write_all(std::span<const std::uint8_t> bytes) override {
    while (!bytes.empty()) {
      DWORD count = 0;
      if (!WriteFile(input_.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &count,
                     nullptr)) {
        return windows_error("failed to write to the terminal");
      }
      // A write may take only part of the bytes: if 4 of 10 went out, the next round starts at the
      // fifth.
      bytes = bytes.subspan(count);
    }
    return Ok{};
  }

 private:
  UniqueHandle input_;
};

class WindowsPtyChild final : public PtyChild {
 public:
  WindowsPtyChild(UniqueHandle process, DWORD pid) : process_(std::move(process)), pid_(pid) {}
  WindowsPtyChild(const WindowsPtyChild&) = delete;
  WindowsPtyChild& operator=(const WindowsPtyChild&) = delete;
  WindowsPtyChild(WindowsPtyChild&&) = delete;
  WindowsPtyChild& operator=(WindowsPtyChild&&) = delete;
  ~WindowsPtyChild() override {
    if (!waited_) {
      TerminateProcess(process_.get(), 1);
    }
  }

  [[nodiscard]] std::optional<std::uint32_t> pid() const override {
    if (pid_ == 0) {
      return std::nullopt;
    }
    return static_cast<std::uint32_t>(pid_);
  }

  Status kill() override {
    // Background processes the shell started would otherwise outlive the pane.
    if (pid_ != 0 && WaitForSingleObject(process_.get(), 0) != WAIT_OBJECT_0) {
      (void)terminate_session(static_cast<std::uint32_t>(pid_));
    }
    if (!TerminateProcess(process_.get(), 1)) {
      DWORD error = GetLastError();
      // Terminating a process that has already ended is refused; that is fine.
      if (WaitForSingleObject(process_.get(), 0) != WAIT_OBJECT_0) {
        return windows_error("failed to kill the process", error);
      }
    }
    return Ok{};
  }

  Result<std::uint32_t> wait() override {
    if (WaitForSingleObject(process_.get(), INFINITE) != WAIT_OBJECT_0) {
      return windows_error("failed to wait for the process");
    }
    // Set before the exit code is read, so that a failure there does not make the destructor
    // terminate a process that has already ended.
    waited_ = true;
    DWORD code = 0;
    if (!GetExitCodeProcess(process_.get(), &code)) {
      return windows_error("failed to wait for the process");
    }
    return static_cast<std::uint32_t>(code);
  }

 private:
  UniqueHandle process_;
  DWORD pid_;
  bool waited_ = false;
};

// Holds the attribute list for CreateProcessW in its own storage. The list is used in place, so
// the object can be neither copied nor moved, and callers check initialized before using get.
class AttributeList {
 public:
  explicit AttributeList(DWORD count) {
    SIZE_T size = 0;
    // This first call is expected to fail; it only reports the size the list needs.
    InitializeProcThreadAttributeList(nullptr, count, 0, &size);
    storage_.resize(size);
    if (InitializeProcThreadAttributeList(get(), count, 0, &size)) {
      initialized_ = true;
    }
  }
  AttributeList(const AttributeList&) = delete;
  AttributeList& operator=(const AttributeList&) = delete;
  AttributeList(AttributeList&&) = delete;
  AttributeList& operator=(AttributeList&&) = delete;
  ~AttributeList() {
    if (initialized_) {
      DeleteProcThreadAttributeList(get());
    }
  }

  [[nodiscard]] bool initialized() const { return initialized_; }
  LPPROC_THREAD_ATTRIBUTE_LIST get() {
    return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
  }

 private:
  std::vector<std::byte> storage_;
  bool initialized_ = false;
};

}  // namespace

bool interrupts_by_character() { return false; }

// Gives the full PowerShell path when that file exists, and otherwise the bare name, which
// CreateProcessW looks up through its search path.
std::string default_shell() {
  if (auto root = win::system_root(); root && !root->empty()) {
    std::string path = windows_cmd::powershell_path(root);
    if (GetFileAttributesW(win::widen(path).c_str()) != INVALID_FILE_ATTRIBUTES) {
      return path;
    }
  }
  return "powershell.exe";
}

Result<PtyProcess> spawn_on_pty(const PtyCommand& command) {
  // Pipes are created without inheritance: no other process gets these ends.
  std::array<HANDLE, 4> pipes{};
  if (!CreatePipe(&pipes[0], &pipes[1], nullptr, 0)) {
    return windows_error("failed to open a pseudo-terminal");
  }
  // Each end gets an owner at once, so every early return below closes the pipes opened so far.
  UniqueHandle input_read(pipes[0]);
  UniqueHandle input_write(pipes[1]);
  if (!CreatePipe(&pipes[2], &pipes[3], nullptr, 0)) {
    return windows_error("failed to open a pseudo-terminal");
  }
  UniqueHandle output_read(pipes[2]);
  UniqueHandle output_write(pipes[3]);
  HPCON created = nullptr;
  HRESULT result = CreatePseudoConsole(
      COORD{static_cast<SHORT>(command.size.cols), static_cast<SHORT>(command.size.rows)},
      input_read.get(), output_write.get(), 0, &created);
  if (FAILED(result)) {
    return windows_error("failed to open a pseudo-terminal", static_cast<DWORD>(result));
  }
  UniquePseudoConsole console(created);
  // The console host holds its own copies of these ends.
  input_read.reset();
  // With this end still open here, the output pipe would never break, and the reader would wait
  // for ever after the shell ended.
  output_write.reset();

  AttributeList attributes(1);
  if (!attributes.initialized()) {
    return windows_error("failed to prepare the shell");
  }
  // This attribute takes the console handle itself as its value, not a pointer to it. Both the
  // list and the console must stay alive until CreateProcessW has run.
  if (!UpdateProcThreadAttribute(attributes.get(), 0, PROC_THREAD_ATTRIBUTE_PSEUDOCONSOLE,
                                 console.get(), sizeof(HPCON), nullptr, nullptr)) {
    return windows_error("failed to prepare the shell");
  }
  STARTUPINFOEXW startup{};
  // The size is that of the extended structure, to match EXTENDED_STARTUPINFO_PRESENT below; with
  // the plain size the attribute list would not be used.
  startup.StartupInfo.cb = sizeof(startup);
  // Empty standard handles: the shell must use the pseudo-console, never the
  // host's own standard handles.
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.lpAttributeList = attributes.get();

  // Kept in a variable because CreateProcessW may write into the command line it is given.
  std::wstring line = win::widen(windows_cmd::command_line({command.program}));
  std::wstring environment = shell_environment_block();
  // Left empty when no folder is asked for, and the shell then starts in the host's current
  // folder.
  std::wstring cwd = command.cwd ? command.cwd->wstring() : std::wstring();
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE,
                      EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT, environment.data(),
                      cwd.empty() ? nullptr : cwd.c_str(), &startup.StartupInfo, &info)) {
    return windows_error("failed to start `" + command.program + "`");
  }
  // Wrapped only so that it gets closed; the main thread's handle is not used.
  UniqueHandle thread(info.hThread);
  UniqueHandle process(info.hProcess);

  HANDLE duplicate = nullptr;
  // The watcher gets a handle of its own with just the right to wait, since the first one moves
  // into the child object.
  const BOOL duplicated = DuplicateHandle(GetCurrentProcess(), process.get(), GetCurrentProcess(),
                                          &duplicate, SYNCHRONIZE, FALSE, 0);
  UniqueHandle watched(duplicated ? duplicate : nullptr);
  // A manual-reset event that starts unsignalled, so once set it stays set, even if the watcher
  // has not begun to wait yet.
  UniqueHandle stop(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!watched.valid() || !stop.valid()) {
    // The shell is already running but no WindowsPtyChild owns it yet, so it is ended by hand. The
    // error is saved first, because TerminateProcess may change it.
    DWORD error = GetLastError();
    TerminateProcess(process.get(), 1);
    return windows_error("failed to start `" + command.program + "`", error);
  }
  PtyProcess started;
  // Built before the console: if the watcher thread cannot start, std::thread throws, and
  // returning the error destroys this child, which ends the shell.
  started.child = std::make_unique<WindowsPtyChild>(std::move(process), info.dwProcessId);
  try {
    started.console =
        std::make_unique<WindowsConsole>(std::move(console), std::move(watched), std::move(stop));
  } catch (const std::system_error& error) {
    return Error{std::string("failed to start `") + command.program + "`: " + error.what()};
  }
  started.reader = std::make_unique<WindowsReader>(std::move(output_read));
  started.writer = std::make_unique<WindowsWriter>(std::move(input_write));
  return started;
}

}  // namespace norb::platform
