/*
 * Registers the program as the current user's handler for a URL scheme by writing three string
 * values under Software\Classes. register_url_scheme goes through them in order with set_string
 * and stops at the first failure, leaving earlier values in place.
 */
#include <windows.h>

#include "platform/url_scheme.hpp"
#include "platform/windows/win_util.hpp"

namespace norb::platform {
namespace {

// Owns one open registry key.
class RegistryKey {
 public:
  RegistryKey() = default;
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  RegistryKey(RegistryKey&&) = delete;
  RegistryKey& operator=(RegistryKey&&) = delete;
  ~RegistryKey() {
    if (key_ != nullptr) {
      RegCloseKey(key_);
    }
  }
  // For one fill per object; a second would leak the first key.
  HKEY* out() { return &key_; }
  [[nodiscard]] HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

Status set_string(const std::wstring& subkey, const wchar_t* name, const std::wstring& value) {
  RegistryKey key;
  // Creates missing parent keys too, and opens the key if it exists.
  LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, subkey.c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                                   nullptr, key.out(), nullptr);
  if (status != ERROR_SUCCESS) {
    return Error{win::error_text(static_cast<DWORD>(status))};
  }
  // A null name sets the key's default value. The size is in bytes with the terminator, so an
  // empty string writes 2.
  status = RegSetValueExW(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  if (status != ERROR_SUCCESS) {
    return Error{win::error_text(static_cast<DWORD>(status))};
  }
  return Ok{};
}

}  // namespace

Status register_url_scheme(const UrlSchemeRegistration& registration) {
  const std::wstring root = L"Software\\Classes\\" + win::widen(registration.scheme);
  // Gives "C:\My App\app.exe" "%1", quotes included, so spaces do not split the path; the shell
  // puts the URL in place of %1.
  const std::wstring command = L"\"" + registration.program.wstring() + L"\" \"%1\"";
  for (const auto& [subkey, name, value] :
       {std::tuple{root, static_cast<const wchar_t*>(nullptr),
                   L"URL:" + win::widen(registration.display_name)},
        std::tuple{root, L"URL Protocol", std::wstring()},
        std::tuple{root + L"\\shell\\open\\command", static_cast<const wchar_t*>(nullptr),
                   command}}) {
    if (Status status = set_string(subkey, name, value); !status) {
      return status;
    }
  }
  return Ok{};
}

}  // namespace norb::platform
