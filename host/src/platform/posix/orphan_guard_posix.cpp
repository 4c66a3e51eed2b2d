#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

#include "platform/orphan_guard.hpp"
#include "platform/posix/proc_scan.hpp"
#include "platform/posix/unique_fd.hpp"

namespace norb::platform {
namespace {

using posix::UniqueFd;

// What the host tells its watcher: the root of the tree to end, 0 for none.
struct WatchMessage {
  std::uint32_t pid = 0;
};

// Field 22 of /proc/<pid>/stat: when the process started. A pid with another
// start time has been reused by an unrelated process.
std::optional<std::string> start_time(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(file, text)) {
    return std::nullopt;
  }
  std::size_t at = text.rfind(')');
  for (int field = 2; field < 22 && at != std::string::npos; ++field) {
    at = text.find(' ', at + 1);
  }
  if (at == std::string::npos) {
    return std::nullopt;
  }
  return text.substr(at + 1, text.find(' ', at + 1) - at - 1);
}

// Runs in the forked watcher until the host's end of the pipe closes.
[[noreturn]] void watch_host(int pipe_fd) {
  // Out of the host's session and process group: Ctrl+C or a hang-up aimed at
  // the host must not end the watcher first.
  ::setsid();
  for (int signal_number : {SIGINT, SIGHUP, SIGTERM, SIGQUIT, SIGPIPE}) {
    ::signal(signal_number, SIG_IGN);
  }
  // Hold nothing of the host's (its sockets, locks or output pipes) but the watch pipe.
  const int null_fd = ::open("/dev/null", O_RDWR);
  for (int fd = 0; fd <= 2; ++fd) {
    ::dup2(null_fd, fd);
  }
  const int keep = pipe_fd;
  if (keep > 3) {
    ::syscall(SYS_close_range, 3U, static_cast<unsigned>(keep - 1), 0U);
  }
  ::syscall(SYS_close_range, static_cast<unsigned>(keep + 1), ~0U, 0U);

  pid_t watched = 0;
  std::optional<std::string> watched_start;
  for (;;) {
    WatchMessage message;
    const ssize_t count = ::read(keep, &message, sizeof message);
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count != static_cast<ssize_t>(sizeof message)) {
      break;  // the host is gone
    }
    watched = static_cast<pid_t>(message.pid);
    watched_start = watched > 1 ? start_time(watched) : std::nullopt;
  }
  if (watched > 1 && watched_start && start_time(watched) == watched_start) {
    posix::kill_process_tree(watched);
  }
  ::_exit(0);
}

}  // namespace

struct OrphanGuard::State {
  UniqueFd pipe;  // the host's end of a socket pair; the watcher sees it close with the host
  pid_t watcher = 0;

  [[nodiscard]] Status send(std::uint32_t pid) const {
    const WatchMessage message{pid};
    ssize_t count = 0;
    do {
      // A watcher that died must not take the host with it by SIGPIPE.
      count = ::send(pipe.get(), &message, sizeof message, MSG_NOSIGNAL);
    } while (count < 0 && errno == EINTR);
    if (count != static_cast<ssize_t>(sizeof message)) {
      return Error{"the Engine watcher is gone: " + posix::error_text(errno)};
    }
    return Ok{};
  }
};

Result<OrphanGuard> OrphanGuard::start() {
  int fds[2] = {-1, -1};
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    return Error{posix::error_text(errno)};
  }
  UniqueFd read_end(fds[0]);
  UniqueFd write_end(fds[1]);
  const pid_t watcher = ::fork();
  if (watcher < 0) {
    return Error{posix::error_text(errno)};
  }
  if (watcher == 0) {
    ::close(write_end.release());
    watch_host(read_end.release());
  }
  auto state = std::make_unique<State>();
  state->pipe = std::move(write_end);
  state->watcher = watcher;
  return OrphanGuard(std::move(state));
}

OrphanGuard::OrphanGuard(std::unique_ptr<State> state) : state_(std::move(state)) {}
OrphanGuard::OrphanGuard(OrphanGuard&&) noexcept = default;
OrphanGuard& OrphanGuard::operator=(OrphanGuard&&) noexcept = default;
OrphanGuard::~OrphanGuard() = default;

Status OrphanGuard::watch(const ChildProcess& child) {
  if (!state_) {
    return Error{"no watcher"};
  }
  return state_->send(child.pid());
}

void OrphanGuard::forget() {
  if (state_) {
    (void)state_->send(0);
  }
}

}  // namespace norb::platform
