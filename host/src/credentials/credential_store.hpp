#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "platform/secret_store.hpp"

namespace norb {

// The only names the UI may keep here: the platform access and refresh tokens.
bool is_credential_key(std::string_view key);

inline constexpr std::string_view kCredentialFileName = "credentials.json";

// Keeps the UI's tokens in the OS credential store and, where there is none,
// in a JSON file only the user can read. Which one is decided at first use and
// logged once (never a value). Thread-safe.
class CredentialStore {
 public:
  using SystemOpener = std::function<Result<std::unique_ptr<platform::SecretBackend>>()>;
  using Logger = std::function<void(std::string_view)>;

  CredentialStore(SystemOpener open_system, std::filesystem::path fallback_file, Logger log);

  Result<std::optional<std::string>> get(std::string_view key);
  Status set(std::string_view key, std::string_view value);
  Status remove(std::string_view key);

 private:
  platform::SecretBackend& backend();

  std::mutex mutex_;
  SystemOpener open_system_;
  std::filesystem::path fallback_file_;
  Logger log_;
  std::unique_ptr<platform::SecretBackend> backend_;
};

// A backend that keeps all entries in one JSON object in a private file.
std::unique_ptr<platform::SecretBackend> make_file_secret_backend(std::filesystem::path file);

}  // namespace norb
