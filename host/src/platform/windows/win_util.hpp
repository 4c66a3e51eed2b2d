#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.hpp"

namespace norb::platform::win {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view wide);

// The system's message for a Win32 error code.
std::string error_text(DWORD error);
inline std::string last_error_text() { return error_text(GetLastError()); }

// Owns one kernel handle.
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(HANDLE handle) : handle_(handle) {}
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) {
      reset(std::exchange(other.handle_, nullptr));
    }
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { reset(); }

  [[nodiscard]] HANDLE get() const { return handle_; }
  [[nodiscard]] bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  HANDLE release() { return std::exchange(handle_, nullptr); }
  void reset(HANDLE handle = nullptr) {
    if (valid()) {
      CloseHandle(handle_);
    }
    handle_ = handle;
  }

 private:
  HANDLE handle_ = nullptr;
};

struct StartRequest {
  std::wstring
      application;  // full path of the program, or empty to search (command line's first word)
  std::wstring command_line;  // program and arguments as one line
  std::optional<std::wstring> working_dir;
  const wchar_t* environment = nullptr;  // Unicode environment block, or null to inherit
  DWORD creation_flags = CREATE_NO_WINDOW;
  // Standard handles; null means none is given. Only these are inherited.
  HANDLE std_input = nullptr;
  HANDLE std_output = nullptr;
  HANDLE std_error = nullptr;
};

struct StartedProcess {
  UniqueHandle process;
  DWORD pid = 0;
};

// CreateProcessW that hands the child only the listed standard handles.
Result<StartedProcess> start_process(const StartRequest& request);

// Runs a console tool without a window and returns its standard output.
Result<std::string> run_capture(const std::vector<std::string>& argv);

// Runs a console tool without a window and waits for it; the result is ignored.
void run_and_wait(const std::vector<std::string>& argv);

// Starts a program without waiting; the handles are released at once.
Status start_detached(const std::wstring& application, const std::wstring& command_line,
                      DWORD creation_flags);

// The value of SystemRoot, nullopt when it is not set.
std::optional<std::string> system_root();

// A handle on the null device that the child may inherit.
UniqueHandle open_null_device(DWORD access);

// Whether process `pid` runs as the same user as this process.
bool same_user_as_current(DWORD pid);

}  // namespace norb::platform::win
