#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <knownfolders.h>
#include <shlobj.h>

#include "platform/paths.hpp"

namespace norb::platform {

std::optional<std::string> env_var(const char* name) {
  char* value = nullptr;
  std::size_t length = 0;
  if (_dupenv_s(&value, &length, name) != 0 || value == nullptr) {
    return std::nullopt;
  }
  std::string result(value);
  std::free(value);
  return result;
}

std::optional<std::filesystem::path> app_data_dir(std::string_view identifier) {
  PWSTR folder = nullptr;
  if (FAILED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &folder))) {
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
    if (length < buffer.size()) {
      return std::filesystem::path(std::wstring(buffer.data(), length));
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace norb::platform
