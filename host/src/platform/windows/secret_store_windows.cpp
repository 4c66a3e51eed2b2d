/*
 * Keeps secrets as generic credentials in the Windows Credential Manager, and separately reads
 * whole files and replaces them through a temporary copy. open_system_secret_store builds the
 * credential backend and hands it out once a trial read has worked. Its get, set and remove derive
 * the vault name in the same way, so what one stores the others find. The two file functions share
 * no state with the backend. Absence is an ordinary result in both halves: a read gives an empty
 * optional, and removing a missing secret succeeds.
 */
#include <windows.h>
// after windows.h, which it needs
#include <wincred.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "platform/secret_store.hpp"
#include "platform/windows/win_util.hpp"

namespace norb::platform {
namespace {

// CredReadW allocates the credential in one block that has to go back through CredFree, not
// delete.
struct CredentialFree {
  void operator()(CREDENTIALW* credential) const { CredFree(credential); }
};
using CredentialPtr = std::unique_ptr<CREDENTIALW, CredentialFree>;

// Generic credentials in the user's Credential Manager vault, named "<service>/<key>".
class CredentialManagerBackend final : public SecretBackend {
 public:
  explicit CredentialManagerBackend(std::string service) : service_(std::move(service)) {}

  Result<std::optional<std::string>> get(std::string_view key) override {
    const std::wstring target = target_name(key);
    CREDENTIALW* raw = nullptr;
    if (CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &raw) == FALSE) {
      const DWORD error = GetLastError();
      if (error == ERROR_NOT_FOUND) {
        return std::optional<std::string>{};
      }
      return Error{"Credential Manager read failed: " + win::error_text(error)};
    }
    const CredentialPtr credential(raw);
    // The blob is counted bytes without a terminator, so the length must come from
    // CredentialBlobSize.
    const auto* bytes = reinterpret_cast<const char*>(credential->CredentialBlob);
    return std::optional<std::string>{std::string(bytes, credential->CredentialBlobSize)};
  }

  Status set(std::string_view key, std::string_view value) override {
    // Not const, like the blob below: CREDENTIALW takes non-const pointers, and both buffers must
    // outlive the CredWriteW call.
    std::wstring target = target_name(key);
    std::vector<BYTE> blob(value.begin(), value.end());
    // Checked before the size is narrowed to a DWORD; a value of exactly the limit still passes.
    if (blob.size() > CRED_MAX_CREDENTIAL_BLOB_SIZE) {
      return Error{"Credential Manager write failed: value too long"};
    }
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = target.data();
    credential.CredentialBlobSize = static_cast<DWORD>(blob.size());
    credential.CredentialBlob = blob.data();
    // Survives logoff and is visible to this user's later sessions on this computer, but does not
    // roam to others.
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    if (CredWriteW(&credential, 0) == FALSE) {
      return Error{"Credential Manager write failed: " + win::last_error_text()};
    }
    return Ok{};
  }

  Status remove(std::string_view key) override {
    const std::wstring target = target_name(key);
    if (CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0) == FALSE) {
      const DWORD error = GetLastError();
      if (error != ERROR_NOT_FOUND) {
        return Error{"Credential Manager delete failed: " + win::error_text(error)};
      }
    }
    return Ok{};
  }

 private:
  // Service "app" and key "token" give "app/token". Changing this format would orphan the secrets
  // already stored.
  [[nodiscard]] std::wstring target_name(std::string_view key) const {
    return win::widen(service_ + "/" + std::string(key));
  }

  std::string service_;
};

}  // namespace

Result<std::unique_ptr<SecretBackend>> open_system_secret_store(std::string_view service) {
  // The vault exists for every interactive user; a read shows whether this
  // session may use it (it may not under some service accounts).
  auto backend = std::make_unique<CredentialManagerBackend>(std::string(service));
  // No entry called "probe" needs to exist: get reports a missing one as success, so only a real
  // read failure ends up here.
  if (auto probe = backend->get("probe"); !probe) {
    return probe.error();
  }
  return std::unique_ptr<SecretBackend>(std::move(backend));
}

Result<std::optional<std::string>> read_private_file(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    return std::optional<std::string>{};
  }
  // Binary mode keeps line endings and control characters as they are on disk.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return Error{"cannot read " + path.string()};
  }
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return std::optional<std::string>{std::move(text)};
}

Status write_private_file(const std::filesystem::path& path, std::string_view text) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) {
    return Error{"cannot create " + path.parent_path().string() + ": " + ec.message()};
  }
  // The roaming profile folder is already limited to the user, and a new file
  // inherits that access list.
  const std::filesystem::path temp = path.wstring() + L".tmp";
  // The lambda limits the handle's lifetime: the file is opened without sharing, so it must be
  // closed before the delete or rename below can work.
  const Status written = [&]() -> Status {
    const win::UniqueHandle file(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                             FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
      return Error{"cannot write " + temp.string() + ": " + win::last_error_text()};
    }
    std::size_t done = 0;
    while (done < text.size()) {
      // At most 1 MiB per call, which fits a DWORD: 2.5 MiB goes out as 1, 1 and 0.5 MiB.
      const auto chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 1U << 20U));
      DWORD wrote = 0;
      if (WriteFile(file.get(), text.data() + done, chunk, &wrote, nullptr) == FALSE) {
        return Error{"cannot write " + temp.string() + ": " + win::last_error_text()};
      }
      done += wrote;
    }
    // On disk before the rename, as fsync does on POSIX: a crash must not leave an empty file.
    if (FlushFileBuffers(file.get()) == FALSE) {
      return Error{"cannot write " + temp.string() + ": " + win::last_error_text()};
    }
    return Ok{};
  }();
  if (!written) {
    DeleteFileW(temp.c_str());
    return written;
  }
  if (MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ==
      FALSE) {
    // Taken before DeleteFileW, which could overwrite the last error.
    const std::string reason = win::last_error_text();
    DeleteFileW(temp.c_str());
    return Error{"cannot replace " + path.string() + ": " + reason};
  }
  return Ok{};
}

}  // namespace norb::platform
