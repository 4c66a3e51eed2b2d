#include "platform/windows/stored_environment.hpp"

#include <windows.h>

#include <algorithm>
#include <memory>
#include <type_traits>
#include <vector>

namespace norb::platform {
namespace {

using windows_env::Entry;

struct RegistryKeyCloser {
  void operator()(HKEY key) const { RegCloseKey(key); }
};
using UniqueRegistryKey = std::unique_ptr<std::remove_pointer_t<HKEY>, RegistryKeyCloser>;

std::wstring expand(const std::wstring& value) {
  DWORD size = ExpandEnvironmentStringsW(value.c_str(), nullptr, 0);
  if (size == 0) {
    return value;
  }
  std::wstring expanded(size, L'\0');
  DWORD written = ExpandEnvironmentStringsW(value.c_str(), expanded.data(), size);
  if (written == 0 || written > size) {
    return value;
  }
  expanded.resize(written - 1);  // without the terminating NUL
  return expanded;
}

}  // namespace

std::vector<Entry> host_environment() {
  LPWCH block = GetEnvironmentStringsW();
  if (block == nullptr) {
    return {};
  }
  // The block ends with an empty string: two NULs in a row.
  const wchar_t* end = block;
  while (end[0] != L'\0' || end[1] != L'\0') {
    ++end;
  }
  auto entries = windows_env::parse_block(std::wstring_view(block, end - block + 1));
  FreeEnvironmentStringsW(block);
  return entries;
}

namespace {

// The string values stored under a registry key, expandable ones expanded.
// An unreadable key contributes nothing.
std::vector<Entry> stored_environment(HKEY root, const wchar_t* path) {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(root, path, 0, KEY_READ, &opened) != ERROR_SUCCESS) {
    return {};
  }
  UniqueRegistryKey key(opened);
  std::vector<Entry> entries;
  DWORD name_capacity = 256;
  DWORD data_capacity = 4096;
  for (DWORD index = 0;;) {
    std::wstring name(name_capacity, L'\0');
    std::vector<wchar_t> data(data_capacity / sizeof(wchar_t) + 1, L'\0');
    DWORD name_length = name_capacity;
    DWORD data_length = data_capacity;
    DWORD type = 0;
    LSTATUS status = RegEnumValueW(key.get(), index, name.data(), &name_length, nullptr, &type,
                                   reinterpret_cast<LPBYTE>(data.data()), &data_length);
    if (status == ERROR_NO_MORE_ITEMS) {
      break;
    }
    if (status == ERROR_MORE_DATA) {
      // The same value again with room for the longest name and data.
      if (RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           &name_length, &data_length, nullptr, nullptr) != ERROR_SUCCESS ||
          (name_length + 1 <= name_capacity && data_length <= data_capacity)) {
        ++index;
        continue;
      }
      name_capacity = std::max(name_capacity, name_length + 1);
      data_capacity = std::max(data_capacity, data_length);
      continue;
    }
    ++index;
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) {
      continue;
    }
    name.resize(name_length);
    std::wstring value(data.data(), data_length / sizeof(wchar_t));
    while (!value.empty() && value.back() == L'\0') {
      value.pop_back();
    }
    entries.emplace_back(std::move(name), type == REG_EXPAND_SZ ? expand(value) : value);
  }
  return entries;
}

}  // namespace

// The host's environment refreshed with the stored one, so that a shell sees
// variables changed since the program started (a PATH extended by a new tool).
std::wstring shell_environment_block() {
  auto machine = stored_environment(
      HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Control\\Session Manager\\Environment");
  auto user = stored_environment(HKEY_CURRENT_USER, L"Environment");
  return windows_env::make_block(windows_env::merge(host_environment(), machine, user));
}

}  // namespace norb::platform
