/*
 * Starts programs that outlive the host, using two forks and a close-on-exec pipe that carries an
 * errno back. The middle process exits at once and is reaped by the host, while the grandchild
 * runs the leaf. If the leaf execs, the pipe closes without data and the host reports success; if
 * it returns an errno, the host turns that into an error.
 */
#include "platform/posix/detached.hpp"

#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/posix/proc_scan.hpp"
#include "platform/posix/unique_fd.hpp"

namespace norb::platform::posix {
namespace {

// Async-signal-safe from here on.
void reset_child_state() {
  // The signal mask and ignored signals survive an exec, so without this reset the new program
  // would inherit the host's choices.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig != SIGKILL && sig != SIGSTOP) {
      sigaction(sig, &action, nullptr);
    }
  }
}

void redirect_standard_streams() {
  const int null = ::open("/dev/null", O_RDWR);
  if (null >= 0) {
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    // If the host ran with a standard stream closed, open may return 0, 1 or 2 itself; that
    // descriptor must then stay open.
    if (null > STDERR_FILENO) {
      ::close(null);
    }
  }
}

void write_errno(int fd, int error) {
  const char* bytes = reinterpret_cast<const char*>(&error);
  std::size_t done = 0;
  while (done < sizeof error) {
    const ssize_t count = ::write(fd, bytes + done, sizeof error - done);
    if (count <= 0) {
      return;
    }
    done += static_cast<std::size_t>(count);
  }
}

}  // namespace

// The pointers refer to the buffers of strings_, so strings_ must not change afterwards. The
// closing null is the end mark that exec requires.
PreparedArgv::PreparedArgv(std::vector<std::string> argv) : strings_(std::move(argv)) {
  for (auto& text : strings_) {
    pointers_.push_back(text.data());
  }
  pointers_.push_back(nullptr);
}

Status run_detached(const std::function<int(int report_fd)>& leaf) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    return Error{error_text(errno)};
  }
  UniqueFd read_end(pipe_fds[0]);
  UniqueFd write_end(pipe_fds[1]);

  const pid_t middle = ::fork();
  if (middle < 0) {
    return Error{error_text(errno)};
  }
  if (middle == 0) {
    // Signals are reset before the second fork, so the grandchild starts with the clean state. As
    // it does not lead the new session, it cannot gain a controlling terminal by opening one.
    reset_child_state();
    ::setsid();
    const pid_t grandchild = ::fork();
    if (grandchild < 0) {
      write_errno(write_end.get(), errno);
      ::_exit(1);
    }
    if (grandchild > 0) {
      ::_exit(0);
    }
    redirect_standard_streams();
    // Mark everything the host had open close-on-exec; the report pipe already is.
    if (::close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
      const long limit = ::sysconf(_SC_OPEN_MAX);
      for (long fd = STDERR_FILENO + 1; fd < limit; ++fd) {
        ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
      }
    }
    write_errno(write_end.get(), leaf(write_end.get()));
    ::_exit(127);
  }

  // The host must drop its own write end, or the read below would never see the end of the pipe.
  write_end.reset();
  int error = 0;
  std::size_t received = 0;
  while (received < sizeof error) {
    const ssize_t count =
        ::read(read_end.get(), reinterpret_cast<char*>(&error) + received, sizeof error - received);
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count <= 0) {
      break;
    }
    received += static_cast<std::size_t>(count);
  }
  while (::waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
  }
  if (received == sizeof error && error != 0) {
    return Error{error_text(error)};
  }
  return Ok{};
}

Status spawn_detached(std::vector<std::string> argv) {
  const PreparedArgv prepared(std::move(argv));
  // Capturing by reference works because the grandchild has its own copy of the host's memory. A
  // program missing from PATH returns ENOENT through the pipe.
  return run_detached([&prepared](int) {
    ::execvp(prepared.file(), prepared.get());
    return errno;
  });
}

}  // namespace norb::platform::posix
