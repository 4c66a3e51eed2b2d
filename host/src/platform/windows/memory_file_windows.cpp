/*
 * Backs a MemoryFile with a temporary file on disk: create writes the bytes and closes the handle
 * as it returns, after which the file is reached by its path until the object is destroyed.
 */
#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/memory_file.hpp"
#include "platform/windows/win_util.hpp"

namespace norb::platform {

// Windows has no path onto anonymous memory: a temporary file of this user's
// that the destructor deletes.
Result<std::unique_ptr<MemoryFile>> MemoryFile::create(std::string_view name,
                                                       std::string_view bytes) {
  wchar_t folder[MAX_PATH + 1] = {};
  wchar_t file[MAX_PATH + 1] = {};
  // With a unique number of 0, GetTempFileNameW also creates the empty file, so the name is
  // already taken when CreateFileW opens it.
  if (GetTempPathW(MAX_PATH, folder) == 0 || GetTempFileNameW(folder, L"nrb", 0, file) == 0) {
    return Error{"no temporary file for " + std::string(name) + ": " + win::last_error_text()};
  }
  win::UniqueHandle handle(CreateFileW(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_TEMPORARY, nullptr));
  if (handle.get() == INVALID_HANDLE_VALUE) {
    return Error{"writing " + std::string(name) + " failed: " + win::last_error_text()};
  }
  std::size_t written = 0;
  while (written < bytes.size()) {
    DWORD chunk = 0;
    const auto want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - written, 1 << 20));
    // A write that takes no bytes counts as a failure, otherwise the loop would never end.
    if (WriteFile(handle.get(), bytes.data() + written, want, &chunk, nullptr) == 0 || chunk == 0) {
      // The reason is read before the clean-up calls can change it. The handle shares nothing, so
      // it must be closed before the file can be deleted.
      const std::string reason = win::last_error_text();
      handle.reset();
      DeleteFileW(file);
      return Error{"writing " + std::string(name) + " failed: " + reason};
    }
    written += chunk;
  }
  return std::unique_ptr<MemoryFile>(new MemoryFile(win::narrow(file), 0));
}

MemoryFile::~MemoryFile() { DeleteFileW(win::widen(path_).c_str()); }

}  // namespace norb::platform
