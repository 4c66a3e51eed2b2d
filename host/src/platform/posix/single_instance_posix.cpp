#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/paths.hpp"
#include "platform/posix/proc_scan.hpp"
#include "platform/posix/unique_fd.hpp"
#include "platform/single_instance.hpp"

namespace norb::platform {

using posix::error_text;
using posix::UniqueFd;

struct SingleInstance::State {
  UniqueFd lock;      // held for the primary's lifetime; the kernel drops it if we crash
  UniqueFd listener;  // non-blocking
  std::filesystem::path socket_path;

  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  State(State&&) = delete;
  State& operator=(State&&) = delete;
  ~State() {
    // Still holding the lock, so the socket file is ours to remove.
    if (listener.valid()) {
      ::unlink(socket_path.c_str());
    }
  }
};

namespace {

constexpr std::size_t kMaxMessage = 1U << 20U;
constexpr auto kReadTimeout = std::chrono::seconds(2);
// The primary's answer once it has read a launch.
constexpr char kTaken = 'T';

// A folder only this user can reach: $XDG_RUNTIME_DIR, else a private folder
// in /tmp named with the uid (refused when someone else made it first).
Result<std::filesystem::path> rendezvous_folder(std::string_view identifier) {
  if (auto runtime = env_var("XDG_RUNTIME_DIR");
      runtime && !runtime->empty() && runtime->front() == '/') {
    struct stat info {};
    if (::stat(runtime->c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
        info.st_uid == ::getuid()) {
      return std::filesystem::path(*runtime);
    }
  }
  const std::filesystem::path folder =
      std::filesystem::path("/tmp") / (std::string(identifier) + "-" + std::to_string(::getuid()));
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return Error{folder.string() + ": " + error_text(errno)};
  }
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) {
    return Error{folder.string() + ": " + error_text(errno)};
  }
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 077U) != 0) {
    return Error{folder.string() + ": not a private folder of this user"};
  }
  return folder;
}

Result<sockaddr_un> socket_address(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  if (text.size() >= sizeof address.sun_path) {
    return Error{text + ": path too long for a socket"};
  }
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

bool peer_is_same_user(int fd) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
         credentials.uid == ::getuid();
}

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t count = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count <= 0) {
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
  return true;
}

// Connects to a running primary and hands it the launch. False when nobody
// listens (the primary is starting or gone).
Result<bool> forward(const sockaddr_un& address, const ForwardedLaunch& self) {
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) {
    return Error{error_text(errno)};
  }
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return false;
  }
  // The listener must belong to this user: our arguments may carry sign-in codes.
  if (!peer_is_same_user(fd.get())) {
    return Error{"the running copy belongs to another user"};
  }
  if (!send_all(fd.get(), encode_launch(self))) {
    return Error{error_text(errno)};
  }
  ::shutdown(fd.get(), SHUT_WR);
  // The launch is handed over once the primary says it has read it, or has
  // read it all and closed (as earlier versions answer). A reset means the
  // socket went away unread, with a copy on its way out: the launch was not
  // taken. A primary that hangs still gets it from the socket buffer later.
  timeval timeout{};
  timeout.tv_sec = std::chrono::duration_cast<std::chrono::seconds>(kReadTimeout).count();
  ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  char reply = 0;
  ssize_t count = 0;
  do {
    count = ::recv(fd.get(), &reply, 1, 0);
  } while (count < 0 && errno == EINTR);
  if (count < 0) {
    return errno == EAGAIN || errno == EWOULDBLOCK;
  }
  return count == 0 || reply == kTaken;
}

Result<std::unique_ptr<SingleInstance::State>> listen_as_primary(UniqueFd lock,
                                                                 const std::filesystem::path& path,
                                                                 const sockaddr_un& address) {
  // Whatever is left at the path belongs to a copy that died without cleaning up.
  ::unlink(path.c_str());
  UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!listener.valid()) {
    return Error{error_text(errno)};
  }
  const mode_t old_mask = ::umask(077);
  const int bound =
      ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
  const int bind_error = errno;
  ::umask(old_mask);
  if (bound != 0) {
    return Error{path.string() + ": " + error_text(bind_error)};
  }
  if (::listen(listener.get(), 16) != 0) {
    return Error{error_text(errno)};
  }
  auto state = std::make_unique<SingleInstance::State>();
  state->lock = std::move(lock);
  state->listener = std::move(listener);
  state->socket_path = path;
  return state;
}

std::optional<ForwardedLaunch> read_launch(int fd) {
  timeval timeout{};
  timeout.tv_sec = std::chrono::duration_cast<std::chrono::seconds>(kReadTimeout).count();
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  std::string bytes;
  char buffer[4096];
  for (;;) {
    const ssize_t count = ::recv(fd, buffer, sizeof buffer, 0);
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count < 0) {
      return std::nullopt;
    }
    if (count == 0) {
      break;
    }
    bytes.append(buffer, static_cast<std::size_t>(count));
    if (bytes.size() > kMaxMessage) {
      return std::nullopt;
    }
  }
  return decode_launch(bytes);
}

}  // namespace

SingleInstance::SingleInstance(std::unique_ptr<State> state) : state_(std::move(state)) {}
SingleInstance::SingleInstance(SingleInstance&&) noexcept = default;
SingleInstance& SingleInstance::operator=(SingleInstance&&) noexcept = default;
SingleInstance::~SingleInstance() = default;

Result<SingleInstance::Outcome> SingleInstance::acquire(
    std::string_view identifier, const ForwardedLaunch& self,
    std::optional<std::filesystem::path> rendezvous_dir) {
  std::filesystem::path folder;
  if (rendezvous_dir) {
    folder = *rendezvous_dir;
  } else {
    auto resolved = rendezvous_folder(identifier);
    if (!resolved) {
      return resolved.error();
    }
    folder = resolved.value();
  }
  const auto socket_path = folder / (std::string(identifier) + ".sock");
  const auto lock_path = folder / (std::string(identifier) + ".lock");
  auto address = socket_address(socket_path);
  if (!address) {
    return address.error();
  }

  // The lock decides who is primary; the socket only carries launches. A
  // primary between taking the lock and listening, or on its way out, is
  // waited for briefly.
  for (int attempt = 0; attempt < 100; ++attempt) {
    UniqueFd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock.valid()) {
      return Error{lock_path.string() + ": " + error_text(errno)};
    }
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) {
      auto state = listen_as_primary(std::move(lock), socket_path, address.value());
      if (!state) {
        return state.error();
      }
      return Outcome(SingleInstance(std::move(state).value()));
    }
    if (errno != EWOULDBLOCK) {
      return Error{lock_path.string() + ": " + error_text(errno)};
    }
    lock.reset();
    auto forwarded = forward(address.value(), self);
    if (!forwarded) {
      return forwarded.error();
    }
    if (forwarded.value()) {
      return Outcome(Forwarded{});
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return Error{"the running copy does not answer"};
}

std::intptr_t SingleInstance::native_handle() const { return state_->listener.get(); }

std::vector<ForwardedLaunch> SingleInstance::accept_pending() {
  std::vector<ForwardedLaunch> launches;
  for (;;) {
    UniqueFd connection(::accept4(state_->listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!connection.valid()) {
      if (errno == EINTR || errno == ECONNABORTED) {
        continue;
      }
      break;  // EAGAIN: nothing more waiting
    }
    if (!peer_is_same_user(connection.get())) {
      continue;
    }
    if (auto launch = read_launch(connection.get())) {
      send_all(connection.get(), std::string_view(&kTaken, 1));
      launches.push_back(std::move(*launch));
    }
  }
  return launches;
}

}  // namespace norb::platform
