#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace norb::platform {

// A place that keeps small secrets by name for the signed-in user.
class SecretBackend {
 public:
  SecretBackend() = default;
  SecretBackend(const SecretBackend&) = delete;
  SecretBackend& operator=(const SecretBackend&) = delete;
  virtual ~SecretBackend() = default;

  // nullopt when nothing is stored under the key.
  virtual Result<std::optional<std::string>> get(std::string_view key) = 0;
  virtual Status set(std::string_view key, std::string_view value) = 0;
  // Removing a key that is not there succeeds.
  virtual Status remove(std::string_view key) = 0;
};

// The operating system's credential store (Secret Service on Linux, Credential
// Manager on Windows), entries grouped under `service`. An error when no store
// can be reached, e.g. a headless session without a keyring.
Result<std::unique_ptr<SecretBackend>> open_system_secret_store(std::string_view service);

// Whole-file text I/O for a file only the current user may read or write
// (mode 0600 on POSIX; the per-user profile folder's access list on Windows).
// The write replaces the file atomically and creates missing parent folders.
Result<std::optional<std::string>> read_private_file(const std::filesystem::path& path);
Status write_private_file(const std::filesystem::path& path, std::string_view text);

}  // namespace norb::platform
