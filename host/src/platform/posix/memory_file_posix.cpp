/*
 * Keeps the bytes in an anonymous memfd and names it through /proc/self/fd, so the path works only
 * while the object holds the descriptor open.
 */
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/memory_file.hpp"

namespace norb::platform {

Result<std::unique_ptr<MemoryFile>> MemoryFile::create(std::string_view name,
                                                       std::string_view bytes) {
  const int fd = memfd_create(std::string(name).c_str(), MFD_CLOEXEC);
  if (fd < 0) {
    return Error{std::string("memfd_create failed: ") + std::strerror(errno)};
  }
  std::size_t written = 0;
  while (written < bytes.size()) {
    // A write may take only part of the bytes, so the loop continues from the count reached; empty
    // input skips it and gives an empty file.
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      // The reason is saved first because close may change errno.
      const std::string reason = std::strerror(errno);
      ::close(fd);
      return Error{"writing " + std::string(name) + " failed: " + reason};
    }
    written += static_cast<std::size_t>(n);
  }
  // Opening this path opens the same in-memory file afresh, from its start.
  return std::unique_ptr<MemoryFile>(new MemoryFile("/proc/self/fd/" + std::to_string(fd), fd));
}

MemoryFile::~MemoryFile() { ::close(static_cast<int>(handle_)); }

}  // namespace norb::platform
