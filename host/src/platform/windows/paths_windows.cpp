/*
 * Looks up environment variables, the user's roaming data folder and the path of the running
 * program, with an empty optional when there is no answer.
 */
#include <windows.h>

#include <string>
#include <vector>

#include <knownfolders.h>
#include <shlobj.h>

#include "platform/paths.hpp"
#include "platform/windows/win_util.hpp"

namespace norb::platform {

// Read through the wide API: the narrow copy of the environment is in the
// system code page and mangles names and paths outside it.
std::optional<std::string> env_var(const char* name) {
  const std::wstring wide_name = win::widen(name);
  // A size of 0 is ambiguous, so the last error is cleared first; only ERROR_ENVVAR_NOT_FOUND then
  // means the variable is missing.
  SetLastError(ERROR_SUCCESS);
  DWORD size = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (size == 0) {
    return GetLastError() == ERROR_ENVVAR_NOT_FOUND ? std::nullopt
                                                    : std::optional<std::string>(std::string());
  }
  std::wstring value(size, L'\0');
  size = GetEnvironmentVariableW(wide_name.c_str(), value.data(), size);
  // The first call counts the closing null and the second does not: "abc" gives 4, then 3.
  value.resize(size);
  return win::narrow(value);
}

std::optional<std::filesystem::path> app_data_dir(std::string_view identifier) {
  PWSTR folder = nullptr;
  if (FAILED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &folder))) {
    // The pointer is to be freed even after a failure; CoTaskMemFree accepts null.
    CoTaskMemFree(folder);
    return std::nullopt;
  }
  std::filesystem::path base(folder);
  CoTaskMemFree(folder);
  return base / std::string(identifier);
}

std::optional<std::filesystem::path> executable_path() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) {
      return std::nullopt;
    }
    // A length equal to the buffer size means the path was cut, so the buffer doubles, from 260 to
    // 520 and on.
    if (length < buffer.size()) {
      return std::filesystem::path(std::wstring(buffer.data(), length));
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace norb::platform
