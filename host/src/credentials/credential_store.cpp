/*
 * Stores a fixed set of token entries through one backend, chosen lazily: the system store if it
 * opens, otherwise a JSON file. The public calls check the key, take the mutex and forward to that
 * backend. The file backend keeps nothing in memory and reads its file again on each call.
 */
#include "credentials/credential_store.hpp"

#include <array>
#include <utility>

#include "core/json.hpp"

namespace norb {
namespace {

constexpr std::array<std::string_view, 2> kKeys = {"norb_token", "norb_refresh_token"};

// Has no lock of its own. A change loads, edits and rewrites the whole object, so calls must be
// serialised, which CredentialStore does with its mutex; otherwise one change could overwrite
// another.
class FileSecretBackend final : public platform::SecretBackend {
 public:
  explicit FileSecretBackend(std::filesystem::path file) : file_(std::move(file)) {}

  Result<std::optional<std::string>> get(std::string_view key) override {
    auto entries = load();
    if (!entries) {
      return entries.error();
    }
    const auto found = entries.value().find(std::string(key));
    // An entry of another JSON type, such as a number, is reported as absent instead of making the
    // string conversion throw.
    if (found == entries.value().end() || !found->is_string()) {
      return std::optional<std::string>{};
    }
    return std::optional<std::string>{found->get<std::string>()};
  }

  Status set(std::string_view key, std::string_view value) override {
    auto entries = load();
    if (!entries) {
      return entries.error();
    }
    entries.value()[std::string(key)] = std::string(value);
    return platform::write_private_file(file_, entries.value().dump());
  }

  Status remove(std::string_view key) override {
    auto entries = load();
    if (!entries) {
      return entries.error();
    }
    // erase returns the number of entries removed; 0 means the key was absent, which is a success
    // that needs no write.
    if (entries.value().erase(std::string(key)) == 0) {
      return Ok{};
    }
    return platform::write_private_file(file_, entries.value().dump());
  }

 private:
  // A damaged file counts as empty, so signing in again repairs it.
  Result<Json> load() {
    auto text = platform::read_private_file(file_);
    // A read error is passed on and not treated as empty, so set cannot replace entries it failed
    // to read.
    if (!text) {
      return text.error();
    }
    if (!text.value()) {
      return Json::object();
    }
    // With exceptions turned off, a syntax error yields a discarded value. That is not an object,
    // so it takes the same path as valid JSON of the wrong shape, such as [].
    Json parsed = Json::parse(*text.value(), nullptr, false);
    if (!parsed.is_object()) {
      return Json::object();
    }
    return parsed;
  }

  std::filesystem::path file_;
};

}  // namespace

bool is_credential_key(std::string_view key) {
  for (const auto allowed : kKeys) {
    if (key == allowed) {
      return true;
    }
  }
  return false;
}

std::unique_ptr<platform::SecretBackend> make_file_secret_backend(std::filesystem::path file) {
  return std::make_unique<FileSecretBackend>(std::move(file));
}

CredentialStore::CredentialStore(SystemOpener open_system, std::filesystem::path fallback_file,
                                 Logger log)
    : open_system_(std::move(open_system)),
      fallback_file_(std::move(fallback_file)),
      log_(std::move(log)) {}

// Call with mutex_ held, as it may assign backend_. Once chosen, the backend stays for the life of
// this object, so entries do not get split between the two stores midway.
platform::SecretBackend& CredentialStore::backend() {
  if (!backend_) {
    auto system =
        open_system_
            ? open_system_()
            : Result<std::unique_ptr<platform::SecretBackend>>(Error{"no system credential store"});
    if (system) {
      backend_ = std::move(system.value());
    } else {
      if (log_) {
        log_("[credentials] no system credential store (" + system.error().message +
             "); keeping sign-in tokens in " + fallback_file_.string() +
             ", readable only by this user");
      }
      backend_ = make_file_secret_backend(fallback_file_);
    }
  }
  return *backend_;
}

Result<std::optional<std::string>> CredentialStore::get(std::string_view key) {
  // Checked before the lock and before backend(), so a refused key does not trigger opening the
  // system store.
  if (!is_credential_key(key)) {
    return Error{"Refused: unknown credential key"};
  }
  const std::lock_guard lock(mutex_);
  return backend().get(key);
}

Status CredentialStore::set(std::string_view key, std::string_view value) {
  if (!is_credential_key(key)) {
    return Error{"Refused: unknown credential key"};
  }
  const std::lock_guard lock(mutex_);
  return backend().set(key, value);
}

Status CredentialStore::remove(std::string_view key) {
  if (!is_credential_key(key)) {
    return Error{"Refused: unknown credential key"};
  }
  const std::lock_guard lock(mutex_);
  return backend().remove(key);
}

}  // namespace norb
