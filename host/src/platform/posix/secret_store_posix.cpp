/*
 * Keeps named secrets in the desktop's Secret Service through libsecret, and separately reads and
 * writes whole text files with owner-only permissions. The opening function builds a backend for
 * one service name and hands it out only after a trial lookup has gone through. Backend calls
 * identify an item by the service and key attributes, and turn a libsecret error into a failed
 * result. The file functions share no state with the backend; a write fills a sibling temporary
 * file and renames it over the target.
 */
#include <fcntl.h>
#include <libsecret/secret.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "platform/posix/unique_fd.hpp"
#include "platform/secret_store.hpp"

namespace norb::platform {
namespace {

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;

// Strings returned by a lookup go back through libsecret's own free function, which clears the
// secret from memory before releasing it.
struct SecretFree {
  void operator()(gchar* secret) const { secret_password_free(secret); }
};
using SecretPtr = std::unique_ptr<gchar, SecretFree>;

// Takes ownership of the raw error and frees it on return, after its message has been copied into
// the result. A null error is accepted and gives "unknown error".
std::string error_message(const char* what, GError* raw) {
  const ErrorPtr error(raw);
  return std::string(what) + ": " + (error ? error->message : "unknown error");
}

const SecretSchema* schema() {
  // Items are found by the two attributes; the schema name keeps them apart
  // from other programs' secrets.
  static const SecretSchema kSchema = {"com.norb.app.Credential",
                                       SECRET_SCHEMA_NONE,
                                       {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {"key", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                       0,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr};
  return &kSchema;
}

class LibsecretBackend final : public SecretBackend {
 public:
  explicit LibsecretBackend(std::string service) : service_(std::move(service)) {}

  Result<std::optional<std::string>> get(std::string_view key) override {
    const std::string name(key);
    GError* error = nullptr;
    const SecretPtr secret(secret_password_lookup_sync(
        schema(), nullptr, &error, "service", service_.c_str(), "key", name.c_str(), nullptr));
    // The lookup returns null both on failure and when no item matches, so the error has to be
    // tested first.
    if (error != nullptr) {
      return Error{error_message("Secret Service lookup failed", error)};
    }
    if (!secret) {
      return std::optional<std::string>{};
    }
    return std::optional<std::string>{std::string(secret.get())};
  }

  Status set(std::string_view key, std::string_view value) override {
    const std::string name(key);
    const std::string secret(value);
    // The label is only what keyring programs display. Lookups go by the attributes, so storing
    // the same service and key again updates the existing item.
    const std::string label = service_ + " " + name;
    GError* error = nullptr;
    const gboolean stored = secret_password_store_sync(
        schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), nullptr, &error,
        "service", service_.c_str(), "key", name.c_str(), nullptr);
    if (error != nullptr || stored == FALSE) {
      return Error{error_message("Secret Service store failed", error)};
    }
    return Ok{};
  }

  Status remove(std::string_view key) override {
    const std::string name(key);
    GError* error = nullptr;
    // The return value only tells whether something was removed. It is ignored so that a missing
    // key counts as success; real failures arrive through the error.
    secret_password_clear_sync(schema(), nullptr, &error, "service", service_.c_str(), "key",
                               name.c_str(), nullptr);
    if (error != nullptr) {
      return Error{error_message("Secret Service delete failed", error)};
    }
    return Ok{};
  }

 private:
  std::string service_;
};

}  // namespace

Result<std::unique_ptr<SecretBackend>> open_system_secret_store(std::string_view service) {
  // Without a session bus libsecret would try to autolaunch one, which only
  // works inside a graphical session; say "unavailable" straight away instead.
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr && std::getenv("DISPLAY") == nullptr &&
      std::getenv("WAYLAND_DISPLAY") == nullptr) {
    // Any one of the three variables is enough to go on to the trial lookup: with only DISPLAY
    // set, the lookup decides.
    return Error{"no desktop session bus"};
  }
  auto backend = std::make_unique<LibsecretBackend>(std::string(service));
  // A lookup that cannot reach the service fails; a missing item does not.
  if (auto probe = backend->get("probe"); !probe) {
    return probe.error();
  }
  return std::unique_ptr<SecretBackend>(std::move(backend));
}

Result<std::optional<std::string>> read_private_file(const std::filesystem::path& path) {
  const posix::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) {
    // A file that does not exist is an empty optional, not an error; an existing empty file gives
    // an empty string.
    if (errno == ENOENT) {
      return std::optional<std::string>{};
    }
    return Error{"cannot read " + path.string() + ": " + std::strerror(errno)};
  }
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return Error{"cannot read " + path.string() + ": " + std::strerror(errno)};
    }
    if (got == 0) {
      break;
    }
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return std::optional<std::string>{std::move(text)};
}

Status write_private_file(const std::filesystem::path& path, std::string_view text) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) {
    return Error{"cannot create " + path.parent_path().string() + ": " + ec.message()};
  }
  // The temporary file sits in the target's own folder because a rename cannot cross file systems.
  const std::filesystem::path temp = path.string() + ".tmp";
  {
    ::unlink(temp.c_str());
    // The mode argument applies only to a newly created file, hence the unlink of any leftover
    // first. O_EXCL makes the open fail if the name has reappeared, even as a symbolic link.
    const posix::UniqueFd fd(
        ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR));
    if (!fd.valid()) {
      return Error{"cannot write " + temp.string() + ": " + std::strerror(errno)};
    }
    // The umask can only narrow the mode; set it exactly anyway.
    ::fchmod(fd.get(), S_IRUSR | S_IWUSR);
    std::size_t done = 0;
    // A write may take only part of the data. With 10000 bytes and a first write of 4096, the next
    // one starts at offset 4096 with 5904 left.
    while (done < text.size()) {
      const ssize_t wrote = ::write(fd.get(), text.data() + done, text.size() - done);
      if (wrote < 0) {
        if (errno == EINTR) {
          continue;
        }
        // Copied before the unlink, which may overwrite errno.
        const std::string reason = std::strerror(errno);
        ::unlink(temp.c_str());
        return Error{"cannot write " + temp.string() + ": " + reason};
      }
      done += static_cast<std::size_t>(wrote);
    }
    // The data must reach the disk before the rename, or a crash could leave the final name
    // pointing at incomplete contents.
    if (::fsync(fd.get()) != 0) {
      const std::string reason = std::strerror(errno);
      ::unlink(temp.c_str());
      return Error{"cannot write " + temp.string() + ": " + reason};
    }
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const std::string reason = std::strerror(errno);
    ::unlink(temp.c_str());
    return Error{"cannot replace " + path.string() + ": " + reason};
  }
  return Ok{};
}

}  // namespace norb::platform
