#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/paths.hpp"
#include "platform/posix/unique_fd.hpp"
#include "platform/process_tree.hpp"
#include "platform/pty.hpp"

extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace norb::platform {
namespace {

using posix::UniqueFd;

// What a terminal program expects to find when the host itself was started
// without a terminal (from a desktop launcher).
constexpr const char* kDefaultTerm = "TERM=xterm-256color";

Error errno_error(std::string_view what, int error = errno) {
  return Error{std::string(what) + ": " + std::generic_category().message(error)};
}

// The primary descriptor (non-blocking) and the read end of a pipe whose write
// end the console holds: when the console is released the pipe reports hang-up,
// which wakes every reader and writer blocked in poll(). Closing the primary
// descriptor under a thread blocked on it would not.
struct PtyChannel {
  UniqueFd primary;
  UniqueFd released;
};

enum class Ready { kPrimary, kReleased, kFailed };

Ready wait_for(const PtyChannel& channel, short events) {
  std::array<pollfd, 2> fds{pollfd{channel.released.get(), POLLIN, 0},
                            pollfd{channel.primary.get(), events, 0}};
  for (;;) {
    int count = ::poll(fds.data(), fds.size(), -1);
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count < 0) {
      return Ready::kFailed;
    }
    if (fds[0].revents != 0) {
      return Ready::kReleased;
    }
    return Ready::kPrimary;
  }
}

class PosixConsole final : public PtyConsole {
 public:
  PosixConsole(std::shared_ptr<const PtyChannel> channel, UniqueFd release)
      : channel_(std::move(channel)), release_(std::move(release)) {}

  Status resize(PtySize size) override {
    winsize window{};
    window.ws_row = size.rows;
    window.ws_col = size.cols;
    if (::ioctl(channel_->primary.get(), TIOCSWINSZ, &window) != 0) {
      return errno_error("failed to resize the terminal");
    }
    return Ok{};
  }

  [[nodiscard]] bool runs_foreground_job() const override {
    // The shell leads the terminal's session; any other foreground group is a job it started.
    const pid_t foreground = ::tcgetpgrp(channel_->primary.get());
    const pid_t session = ::tcgetsid(channel_->primary.get());
    return foreground > 0 && session > 0 && foreground != session;
  }

 private:
  std::shared_ptr<const PtyChannel> channel_;
  UniqueFd release_;
};

class PosixReader final : public PtyReader {
 public:
  explicit PosixReader(std::shared_ptr<const PtyChannel> channel) : channel_(std::move(channel)) {}

  Result<std::size_t> read(std::span<std::uint8_t> buffer) override {
    for (;;) {
      switch (wait_for(*channel_, POLLIN)) {
        case Ready::kReleased:
          return std::size_t{0};
        case Ready::kFailed:
          return errno_error("failed to read from the terminal");
        case Ready::kPrimary:
          break;
      }
      ssize_t count = ::read(channel_->primary.get(), buffer.data(), buffer.size());
      if (count >= 0) {
        return static_cast<std::size_t>(count);
      }
      if (errno == EAGAIN || errno == EINTR) {
        continue;
      }
      // EIO: every descriptor of the secondary side is closed, the usual end.
      if (errno == EIO) {
        return std::size_t{0};
      }
      return errno_error("failed to read from the terminal");
    }
  }

 private:
  std::shared_ptr<const PtyChannel> channel_;
};

class PosixWriter final : public PtyWriter {
 public:
  explicit PosixWriter(std::shared_ptr<const PtyChannel> channel) : channel_(std::move(channel)) {}

  Status write_all(std::span<const std::uint8_t> bytes) override {
    while (!bytes.empty()) {
      ssize_t count = ::write(channel_->primary.get(), bytes.data(), bytes.size());
      if (count > 0) {
        bytes = bytes.subspan(static_cast<std::size_t>(count));
        continue;
      }
      if (count < 0 && errno == EINTR) {
        continue;
      }
      if (count < 0 && errno != EAGAIN) {
        return errno_error("failed to write to the terminal");
      }
      // The terminal's input queue is full: wait until the program reads, or
      // give up when the session goes away.
      switch (wait_for(*channel_, POLLOUT)) {
        case Ready::kReleased:
          return Error{"failed to write to the terminal: the terminal was closed"};
        case Ready::kFailed:
          return errno_error("failed to write to the terminal");
        case Ready::kPrimary:
          break;
      }
    }
    return Ok{};
  }

 private:
  std::shared_ptr<const PtyChannel> channel_;
};

class PosixPtyChild final : public PtyChild {
 public:
  explicit PosixPtyChild(pid_t pid) : pid_(pid) {}
  PosixPtyChild(const PosixPtyChild&) = delete;
  PosixPtyChild& operator=(const PosixPtyChild&) = delete;
  PosixPtyChild(PosixPtyChild&&) = delete;
  PosixPtyChild& operator=(PosixPtyChild&&) = delete;
  ~PosixPtyChild() override {
    if (!reaped_) {
      (void)PosixPtyChild::kill();
      (void)PosixPtyChild::wait();
    }
  }

  [[nodiscard]] std::optional<std::uint32_t> pid() const override {
    return static_cast<std::uint32_t>(pid_);
  }

  Status kill() override {
    // Once reaped the id may belong to someone else.
    if (reaped_) {
      return Ok{};
    }
    // The jobs first, while the shell still holds its session together.
    (void)terminate_session(static_cast<std::uint32_t>(pid_));
    if (::kill(pid_, SIGKILL) != 0 && errno != ESRCH) {
      return errno_error("failed to kill the process");
    }
    return Ok{};
  }

  Result<std::uint32_t> wait() override {
    if (reaped_) {
      return exit_code_;
    }
    int status = 0;
    pid_t result = 0;
    do {
      result = ::waitpid(pid_, &status, 0);
    } while (result < 0 && errno == EINTR);
    if (result < 0) {
      int error = errno;
      // ECHILD: somebody else reaped it (SIGCHLD ignored); nothing is left to wait for.
      reaped_ = error == ECHILD;
      return errno_error("failed to wait for the process", error);
    }
    reaped_ = true;
    if (WIFEXITED(status)) {
      exit_code_ = static_cast<std::uint32_t>(WEXITSTATUS(status));
    } else if (WIFSIGNALED(status)) {
      exit_code_ = 128U + static_cast<std::uint32_t>(WTERMSIG(status));
    }
    return exit_code_;
  }

 private:
  pid_t pid_;
  bool reaped_ = false;
  std::uint32_t exit_code_ = 0;
};

class SpawnActions {
 public:
  SpawnActions() { posix_spawn_file_actions_init(&actions_); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  SpawnActions(SpawnActions&&) = delete;
  SpawnActions& operator=(SpawnActions&&) = delete;
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_{};
};

class SpawnAttributes {
 public:
  SpawnAttributes() { posix_spawnattr_init(&attributes_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  SpawnAttributes(SpawnAttributes&&) = delete;
  SpawnAttributes& operator=(SpawnAttributes&&) = delete;
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
  posix_spawnattr_t* get() { return &attributes_; }

 private:
  posix_spawnattr_t attributes_{};
};

// The host's environment, plus TERM when the host has none.
std::vector<char*> child_environment() {
  std::vector<char*> variables;
  bool has_term = false;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    has_term = has_term || std::string_view(*entry).starts_with("TERM=");
    variables.push_back(*entry);
  }
  if (!has_term) {
    variables.push_back(
        const_cast<char*>(kDefaultTerm));  // NOLINT(cppcoreguidelines-pro-type-const-cast)
  }
  variables.push_back(nullptr);
  return variables;
}

Result<pid_t> start_program(const PtyCommand& command, const char* secondary_path) {
  SpawnActions actions;
  // The child is a new session leader without a terminal, so opening the
  // secondary side makes it the controlling terminal.
  int error =
      posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, secondary_path, O_RDWR, 0);
  if (error == 0) {
    error = posix_spawn_file_actions_adddup2(actions.get(), STDIN_FILENO, STDOUT_FILENO);
  }
  if (error == 0) {
    error = posix_spawn_file_actions_adddup2(actions.get(), STDIN_FILENO, STDERR_FILENO);
  }
  // Descriptors opened by other threads without O_CLOEXEC (another session's
  // terminal, for one) must not reach this shell.
  if (error == 0) {
    error = posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1);
  }
  if (error == 0 && command.cwd) {
    error = posix_spawn_file_actions_addchdir_np(actions.get(), command.cwd->c_str());
  }
  SpawnAttributes attributes;
  sigset_t all_signals;
  sigset_t no_signals;
  sigfillset(&all_signals);
  sigemptyset(&no_signals);
  if (error == 0) {
    // The shell starts with default signal handling, whatever the host ignores or blocks.
    error = posix_spawnattr_setsigdefault(attributes.get(), &all_signals);
  }
  if (error == 0) {
    error = posix_spawnattr_setsigmask(attributes.get(), &no_signals);
  }
  if (error == 0) {
    error = posix_spawnattr_setflags(
        attributes.get(), POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  if (error != 0) {
    return errno_error("failed to prepare the shell", error);
  }
  std::string program = command.program;
  std::array<char*, 2> argv{program.data(), nullptr};
  std::vector<char*> envp = child_environment();
  pid_t pid = 0;
  error = posix_spawnp(&pid, program.c_str(), actions.get(), attributes.get(), argv.data(),
                       envp.data());
  if (error != 0) {
    return errno_error("failed to start `" + command.program + "`", error);
  }
  return pid;
}

}  // namespace

bool interrupts_by_character() { return true; }

std::string default_shell() {
  if (auto shell = env_var("SHELL"); shell && !shell->empty()) {
    return *shell;
  }
  return "/bin/sh";
}

Result<PtyProcess> spawn_on_pty(const PtyCommand& command) {
  auto channel = std::make_shared<PtyChannel>();
  channel->primary.reset(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
  if (!channel->primary.valid()) {
    return errno_error("failed to open a pseudo-terminal");
  }
  const int primary = channel->primary.get();
  if (::grantpt(primary) != 0 || ::unlockpt(primary) != 0) {
    return errno_error("failed to open a pseudo-terminal");
  }
  std::array<char, 128> secondary_path{};
  if (int error = ::ptsname_r(primary, secondary_path.data(), secondary_path.size()); error != 0) {
    return errno_error("failed to open a pseudo-terminal", error);
  }
  // The page decodes output as UTF-8; erasing in line mode should go by characters too.
  termios modes{};
  if (::tcgetattr(primary, &modes) == 0) {
    modes.c_iflag |= IUTF8;
    (void)::tcsetattr(primary, TCSANOW, &modes);
  }
  winsize window{};
  window.ws_row = command.size.rows;
  window.ws_col = command.size.cols;
  if (::ioctl(primary, TIOCSWINSZ, &window) != 0) {
    return errno_error("failed to open a pseudo-terminal");
  }
  std::array<int, 2> release_pipe{-1, -1};
  if (::pipe2(release_pipe.data(), O_CLOEXEC) != 0) {
    return errno_error("failed to open a pseudo-terminal");
  }
  channel->released.reset(release_pipe[0]);
  UniqueFd release(release_pipe[1]);

  auto pid = start_program(command, secondary_path.data());
  if (!pid) {
    return pid.error();
  }
  PtyProcess process;
  // Constructed first so that the child is reaped even if an allocation below throws.
  process.child = std::make_unique<PosixPtyChild>(pid.value());
  std::shared_ptr<const PtyChannel> shared = std::move(channel);
  process.console = std::make_unique<PosixConsole>(shared, std::move(release));
  process.reader = std::make_unique<PosixReader>(shared);
  process.writer = std::make_unique<PosixWriter>(shared);
  return process;
}

}  // namespace norb::platform
