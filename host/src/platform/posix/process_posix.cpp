/*
 * Starts detached child processes, ends them with their descendants, and supplies a few file and
 * path helpers. Spawning opens the standard streams in the host, queues the steps the child
 * performs before exec, builds argument and environment arrays, and hands the new pid to a
 * ChildProcess. That move-only object is responsible for reaping, with pid 0 meaning it holds no
 * child. Failures come back as error values carrying the system's text.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <set>
#include <utility>

#include "platform/posix/proc_scan.hpp"
#include "platform/posix/unique_fd.hpp"
#include "platform/process.hpp"

extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace norb::platform {
namespace {

using posix::error_text;
using posix::UniqueFd;

// Owns the spawn attribute objects for the length of one spawn.
class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  SpawnSetup(SpawnSetup&&) = delete;
  SpawnSetup& operator=(SpawnSetup&&) = delete;
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }
  posix_spawn_file_actions_t* actions() { return &actions_; }
  posix_spawnattr_t* attributes() { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_{};
  posix_spawnattr_t attributes_{};
};

// A file that cannot be opened falls back to /dev/null, so a bad log path does not prevent the
// spawn. Append mode lets stdout and stderr share one file without overwriting each other.
UniqueFd open_output(const std::optional<OutputFile>& file) {
  if (file) {
    const int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | (file->truncate ? O_TRUNC : 0);
    UniqueFd fd(::open(file->path.c_str(), flags, 0644));
    if (fd.valid()) {
      return fd;
    }
  }
  return UniqueFd(::open("/dev/null", O_WRONLY | O_CLOEXEC));
}

// Inherited entries whose name is overridden are dropped first, so no name has both an old and a
// new value: PATH=/bin with an override PATH=/opt yields only PATH=/opt.
std::vector<std::string> merged_environment(
    const std::vector<std::pair<std::string, std::string>>& overrides) {
  std::set<std::string> replaced;
  for (const auto& [name, value] : overrides) {
    replaced.insert(name);
  }
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string text(*entry);
    if (!replaced.contains(text.substr(0, text.find('=')))) {
      entries.push_back(text);
    }
  }
  for (const auto& [name, value] : overrides) {
    std::string entry = name;
    entry += '=';
    entry += value;
    entries.push_back(std::move(entry));
  }
  return entries;
}

// The result points into `strings`, which must outlive it and stay unmodified. The extra slot
// holds the null terminator exec requires.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  out.reserve(strings.size() + 1);
  for (auto& text : strings) {
    out.push_back(text.data());
  }
  out.push_back(nullptr);
  return out;
}

}  // namespace

ChildProcess::ChildProcess(ProcessId pid, std::intptr_t native_handle)
    : pid_(pid), native_handle_(native_handle) {}

// Zeroing the source leaves exactly one object responsible for the child.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, 0)), native_handle_(std::exchange(other.native_handle_, 0)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    // The child held so far must be let go before its pid is overwritten.
    release();
    pid_ = std::exchange(other.pid_, 0);
    native_handle_ = std::exchange(other.native_handle_, 0);
  }
  return *this;
}

ChildProcess::~ChildProcess() { release(); }

void ChildProcess::release() {
  // Reap it if it has already ended; a live process is left running.
  if (pid_ != 0) {
    ::waitpid(static_cast<pid_t>(pid_), nullptr, WNOHANG);
  }
  pid_ = 0;
}

void ChildProcess::kill_tree_and_wait() {
  if (pid_ == 0) {
    return;
  }
  const auto pid = static_cast<pid_t>(pid_);
  posix::kill_process_tree(pid);
  // Blocks until the child is reaped, retrying only when a signal interrupts the wait. Until then
  // the zombie keeps its pid from being reused.
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  pid_ = 0;
}

Result<ChildProcess> spawn(const SpawnOptions& options) {
  SpawnSetup setup;
  UniqueFd null_input(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  UniqueFd output = open_output(options.stdout_file);
  UniqueFd errors = open_output(options.stderr_file);
  if (!null_input.valid() || !output.valid() || !errors.valid()) {
    return Error{error_text(errno)};
  }
  // These actions run in the child in the order added. The duplicates lose close-on-exec and
  // survive exec, and they must exist before the closing step below removes their sources.
  posix_spawn_file_actions_adddup2(setup.actions(), null_input.get(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(setup.actions(), output.get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(setup.actions(), errors.get(), STDERR_FILENO);
  // Nothing else of the host's reaches the child, whatever flags it was opened with.
  posix_spawn_file_actions_addclosefrom_np(setup.actions(), STDERR_FILENO + 1);
  // Only the child changes directory. The output files were already opened above, so their
  // relative paths resolve against the host's directory.
  if (options.working_dir) {
    posix_spawn_file_actions_addchdir_np(setup.actions(), options.working_dir->c_str());
  }
  sigset_t no_signals;
  sigemptyset(&no_signals);
  sigset_t all_signals;
  sigfillset(&all_signals);
  // Blocked and ignored signals would otherwise be inherited across exec.
  posix_spawnattr_setsigmask(setup.attributes(), &no_signals);
  posix_spawnattr_setsigdefault(setup.attributes(), &all_signals);
  // A session of its own makes the child the root of a tree that ends together.
  posix_spawnattr_setflags(setup.attributes(),
                           POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> argv_storage{options.program.string()};
  // The storage vectors must be complete before pointers are taken, since growing them could move
  // the strings.
  argv_storage.insert(argv_storage.end(), options.args.begin(), options.args.end());
  std::vector<std::string> env_storage = merged_environment(options.env_overrides);
  std::vector<char*> argv = pointers(argv_storage);
  std::vector<char*> envp = pointers(env_storage);

  pid_t pid = 0;
  const int result = ::posix_spawn(&pid, options.program.c_str(), setup.actions(),
                                   setup.attributes(), argv.data(), envp.data());
  // posix_spawn returns the error number directly, so errno is not consulted here.
  if (result != 0) {
    return Error{error_text(result)};
  }
  return ChildProcess(static_cast<ProcessId>(pid), 0);
}

Result<std::filesystem::path> current_executable() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    return Error{error.message()};
  }
  return path;
}

ProcessId current_process_id() { return static_cast<ProcessId>(::getpid()); }

Result<std::filesystem::path> canonical_path(const std::filesystem::path& path) {
  // With a null buffer realpath allocates the result with malloc, hence the std::free deleter. It
  // fails if a path component does not exist.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                       &std::free);
  if (!resolved) {
    return Error{error_text(errno)};
  }
  return std::filesystem::path(resolved.get());
}

Status write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!fd.valid()) {
    return Error{error_text(errno)};
  }
  std::size_t written = 0;
  while (written < bytes.size()) {
    // A write may be partial: if 4096 of 10000 bytes go out, the next call starts at offset 4096
    // with 5904 left.
    const ssize_t count = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
    if (count < 0) {
      if (errno == EINTR) {
        continue;
      }
      return Error{error_text(errno)};
    }
    written += static_cast<std::size_t>(count);
  }
  // Closing by hand exposes errors reported only at close; release() gives up ownership first, so
  // the descriptor is not closed twice.
  if (::close(fd.release()) != 0) {
    return Error{error_text(errno)};
  }
  return Ok{};
}

}  // namespace norb::platform
