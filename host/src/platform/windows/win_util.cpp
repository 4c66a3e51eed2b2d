/*
 * Holds the Windows helpers for text conversion, error messages, starting child processes and
 * comparing process owners. run_capture, run_and_wait and start_detached each fill a StartRequest
 * and pass it to start_process, which alone calls CreateProcessW. They differ in what they do with
 * the returned process handle: wait for the child or drop it. Strings are UTF-8 in the callers'
 * std::string and are widened just before a system call.
 */
#include "platform/windows/win_util.hpp"

#include <memory>

#include "platform/paths.hpp"
#include "platform/windows_command_line.hpp"

namespace norb::platform::win {

std::wstring widen(std::string_view utf8) {
  if (utf8.empty()) {
    return {};
  }
  // The first call only measures. As the length is passed explicitly, neither the size nor the
  // result includes a terminator.
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), size);
  return out;
}

std::string narrow(std::wstring_view wide) {
  if (wide.empty()) {
    return {};
  }
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), size,
                      nullptr, nullptr);
  return out;
}

std::string error_text(DWORD error) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = length != 0 ? std::wstring(buffer, length) : std::wstring();
  LocalFree(buffer);
  // System messages end in a line break, which would spoil text they are embedded in.
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
    text.pop_back();
  }
  // Codes without a system message still give something to search for, such as "error 1234".
  if (text.empty()) {
    return "error " + std::to_string(error);
  }
  return narrow(text);
}

Result<StartedProcess> start_process(const StartRequest& request) {
  // The attribute list keeps a pointer to this array rather than a copy, so it must live until
  // CreateProcessW returns.
  std::vector<HANDLE> inherited;
  for (HANDLE handle : {request.std_input, request.std_output, request.std_error}) {
    if (handle != nullptr) {
      bool seen = false;
      for (HANDLE other : inherited) {
        seen = seen || other == handle;
      }
      // A handle may serve as both output and error, but CreateProcessW rejects a list that names
      // it twice.
      if (!seen) {
        inherited.push_back(handle);
      }
    }
  }

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  std::unique_ptr<char[]> attribute_storage;
  DWORD flags = request.creation_flags;
  if (!inherited.empty()) {
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = request.std_input;
    startup.StartupInfo.hStdOutput = request.std_output;
    startup.StartupInfo.hStdError = request.std_error;
    SIZE_T size = 0;
    // Fails on purpose and only reports how much storage one attribute needs.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    attribute_storage = std::make_unique<char[]>(size);
    startup.lpAttributeList =
        reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attribute_storage.get());
    if (!InitializeProcThreadAttributeList(startup.lpAttributeList, 1, 0, &size)) {
      return Error{last_error_text()};
    }
    // Only the listed handles reach the child, never the host's others.
    if (!UpdateProcThreadAttribute(startup.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                   inherited.data(), inherited.size() * sizeof(HANDLE), nullptr,
                                   nullptr)) {
      DeleteProcThreadAttributeList(startup.lpAttributeList);
      return Error{last_error_text()};
    }
    flags |= EXTENDED_STARTUPINFO_PRESENT;
  }
  if (request.environment != nullptr) {
    flags |= CREATE_UNICODE_ENVIRONMENT;
  }

  // CreateProcessW may write into the command line, so it gets a local copy.
  std::wstring command_line = request.command_line;
  PROCESS_INFORMATION info{};
  const BOOL created = CreateProcessW(
      request.application.empty() ? nullptr : request.application.c_str(), command_line.data(),
      nullptr, nullptr, inherited.empty() ? FALSE : TRUE, flags,
      const_cast<wchar_t*>(request.environment),
      request.working_dir ? request.working_dir->c_str() : nullptr, &startup.StartupInfo, &info);
  // Saved before the cleanup below, which could change the last error.
  const DWORD error = GetLastError();
  if (startup.lpAttributeList != nullptr) {
    DeleteProcThreadAttributeList(startup.lpAttributeList);
  }
  if (!created) {
    return Error{error_text(error)};
  }
  // Both returned handles are ours to close. The thread's is not needed; the process's passes to
  // the result.
  CloseHandle(info.hThread);
  StartedProcess started;
  started.process.reset(info.hProcess);
  started.pid = info.dwProcessId;
  return started;
}

UniqueHandle open_null_device(DWORD access) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return UniqueHandle(CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// argv must not be empty. Its first item is used as the exact program path, with no search. The
// exit code is not reported, and error output is discarded.
Result<std::string> run_capture(const std::vector<std::string>& argv) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_raw = nullptr;
  HANDLE write_raw = nullptr;
  if (!CreatePipe(&read_raw, &write_raw, &inheritable, 0)) {
    return Error{last_error_text()};
  }
  UniqueHandle read_end(read_raw);
  UniqueHandle write_end(write_raw);
  // CreatePipe made both ends inheritable, but the child needs just the write end.
  SetHandleInformation(read_end.get(), HANDLE_FLAG_INHERIT, 0);
  UniqueHandle null_input = open_null_device(GENERIC_READ);
  UniqueHandle null_errors = open_null_device(GENERIC_WRITE);

  StartRequest request;
  request.application = widen(argv.front());
  request.command_line = widen(windows_cmd::command_line(argv));
  request.std_input = null_input.get();
  request.std_output = write_end.get();
  request.std_error = null_errors.get();
  auto started = start_process(request);
  // Must come before the read loop: while our own copy of the write end is open, the pipe never
  // reports its end and the loop would hang.
  write_end.reset();
  if (!started) {
    return started.error();
  }
  std::string output;
  char buffer[4096];
  DWORD count = 0;
  while (ReadFile(read_end.get(), buffer, sizeof buffer, &count, nullptr) && count > 0) {
    output.append(buffer, count);
  }
  // Waiting comes after reading, since a child that fills the pipe would block until someone
  // empties it.
  WaitForSingleObject(started.value().process.get(), INFINITE);
  return output;
}

// A program that cannot be started is passed over silently, and its exit code is not looked at.
void run_and_wait(const std::vector<std::string>& argv) {
  StartRequest request;
  // A bare name (no folder) is found through the search path.
  if (argv.front().find('\\') != std::string::npos) {
    request.application = widen(argv.front());
  }
  request.command_line = widen(windows_cmd::command_line(argv));
  if (auto started = start_process(request)) {
    WaitForSingleObject(started.value().process.get(), INFINITE);
  }
}

Status start_detached(const std::wstring& application, const std::wstring& command_line,
                      DWORD creation_flags) {
  StartRequest request;
  request.application = application;
  request.command_line = command_line;
  request.creation_flags = creation_flags;
  // Closing the process handle on return does not end the child, which runs on by itself.
  auto started = start_process(request);
  if (!started) {
    return started.error();
  }
  return Ok{};
}

std::optional<std::string> system_root() { return env_var("SystemRoot"); }

namespace {

std::optional<std::vector<char>> process_user_sid(HANDLE process) {
  HANDLE token_raw = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &token_raw)) {
    return std::nullopt;
  }
  UniqueHandle token(token_raw);
  DWORD size = 0;
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  std::vector<char> buffer(size);
  if (size == 0 || !GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) {
    return std::nullopt;
  }
  const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
  const DWORD sid_length = GetLengthSid(user->User.Sid);
  const auto* sid = static_cast<const char*>(user->User.Sid);
  // Copies the bytes out, because the SID pointer leads into the local buffer.
  return std::vector<char>(sid, sid + sid_length);
}

}  // namespace

// Answers false whenever either owner cannot be determined, for instance if the process has
// already exited.
bool same_user_as_current(DWORD pid) {
  UniqueHandle other(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!other.valid()) {
    return false;
  }
  const auto mine = process_user_sid(GetCurrentProcess());
  const auto theirs = process_user_sid(other.get());
  return mine && theirs && *mine == *theirs;
}

}  // namespace norb::platform::win
