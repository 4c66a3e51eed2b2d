/*
 * Tells whether a loopback TCP port can be listened on and, if not, which process holds it. The
 * holder is found in two steps: the kernel's TCP tables give the inodes of sockets listening on
 * the port, then the descriptor links under /proc are searched for one of those inodes. The
 * resulting pid can be described for display or passed on to have its whole process tree killed.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "platform/port_holder.hpp"
#include "platform/posix/proc_scan.hpp"
#include "platform/posix/unique_fd.hpp"
#include "platform/sweep_parsers.hpp"

namespace norb::platform {
namespace {

std::optional<std::string> read_text(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    return std::nullopt;
  }
  try {
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  } catch (const std::ios_base::failure&) {
    return std::nullopt;  // a /proc entry whose process ended while we read it
  }
}

// The first process holding one of `inodes` open, by scanning /proc/<pid>/fd.
std::optional<ProcessId> socket_owner(const std::set<std::uint64_t>& inodes) {
  std::error_code error;
  for (const auto& process : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = process.path().filename().string();
    // Only all-digit names under /proc are processes; this also keeps std::stoul below from
    // throwing on entries such as "self".
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    std::error_code fd_error;
    // A descriptor directory that cannot be opened, as with another user's process, yields an end
    // iterator, so that process is passed over.
    for (const auto& fd : std::filesystem::directory_iterator(process.path() / "fd", fd_error)) {
      std::error_code link_error;
      const auto target = std::filesystem::read_symlink(fd.path(), link_error);
      if (link_error) {
        continue;
      }
      if (auto inode = socket_inode_from_link(target.string()); inode && inodes.contains(*inode)) {
        return static_cast<ProcessId>(std::stoul(name));
      }
    }
  }
  return std::nullopt;
}

}  // namespace

bool loopback_port_free(std::uint16_t port) {
  posix::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) {
    // Failing to create the probe socket counts as "not free", the cautious answer.
    return false;
  }
  // Connections left in TIME_WAIT do not stop the Engine (Node binds with
  // SO_REUSEADDR), so only a live listener counts as taken.
  const int reuse = 1;
  ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Binding alone does not prove the port usable, so the probe must also reach the listening
  // state. The answer describes only the moment of the call.
  return ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
         ::listen(fd.get(), 1) == 0;
}

// An error means neither table could be read; one readable table is enough. An empty optional
// means no listener was found, or one exists but its owner could not be identified.
Result<std::optional<ProcessId>> find_loopback_listener(std::uint16_t port) {
  std::set<std::uint64_t> inodes;
  bool readable = false;
  std::string failure;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    auto text = read_text(table);
    if (!text) {
      failure = std::string(table) + ": " + posix::error_text(errno);
      continue;
    }
    readable = true;
    for (std::uint64_t inode : proc_net_listening_inodes(*text, port)) {
      inodes.insert(inode);
    }
  }
  if (!readable) {
    return Error{failure};
  }
  if (inodes.empty()) {
    return std::optional<ProcessId>{};
  }
  return socket_owner(inodes);
}

ProcessImage describe_process(ProcessId pid) {
  const auto comm = posix::process_comm(static_cast<pid_t>(pid));
  std::error_code error;
  const auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
  // Without a readable exe link the name stays empty and comm is the only evidence left.
  const std::string exe_name = error ? std::string() : exe.filename().string();
  ProcessImage image;
  image.is_node = is_node_image(comm.value_or(""), exe_name);
  image.summary = comm && !comm->empty() ? *comm : "?";
  return image;
}

void kill_process_tree(ProcessId pid) { posix::kill_process_tree(static_cast<pid_t>(pid)); }

}  // namespace norb::platform
