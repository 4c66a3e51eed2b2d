/*
 * Opens targets with the desktop's own tools and starts the updater helper, all in processes
 * detached from the host. Each launcher builds its argument vectors before posix::run_detached
 * forks, because the code that runs in the forked child must not allocate. A leaf that closes its
 * report descriptor first lets the host continue at once, and later failures are then not
 * reported. could_launch_program launches nothing: it reduces a target to a local path and tells
 * whether opening that path could run a program.
 */
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>

#include "platform/desktop.hpp"
#include "platform/posix/detached.hpp"
#include "platform/posix/proc_scan.hpp"

namespace norb::platform {
namespace {

using posix::PreparedArgv;

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Only `text` is lowered, so `prefix` must be given in lower case; an upper case letter in it
// would never match. The same holds for the suffix of ends_with_ignoring_case.
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) {
    return false;
  }
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (ascii_lower(text[i]) != prefix[i]) {
      return false;
    }
  }
  return true;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// A percent sign without two hex digits after it is kept as it stands. For example, %2F gives 2 *
// 16 + 15 = 47, a slash, while %G1 stays unchanged.
std::string percent_decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
        hex_value(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// The local file a target names: a file URL's path or a plain path.
std::optional<std::string> local_path(std::string_view target) {
  if (starts_with_ignoring_case(target, "file://")) {
    std::string_view rest = target.substr(7);
    if (starts_with_ignoring_case(rest, "localhost/")) {
      rest.remove_prefix(9);
    }
    // The query and fragment are cut off before decoding, so an encoded %23 or %3F remains part of
    // the file name.
    rest = rest.substr(0, rest.find_first_of("?#"));
    return percent_decoded(rest);
  }
  if (target.find("://") != std::string_view::npos) {
    return std::nullopt;
  }
  return std::string(target);
}

bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         starts_with_ignoring_case(text.substr(text.size() - suffix.size()), suffix);
}

std::string uri_for_path(const std::filesystem::path& path) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  std::string uri = "file://";
  for (char c : path.string()) {
    // The unsigned byte keeps the shift and the table index in range for non-ASCII characters. A
    // space, 0x20, becomes %20, and each byte of a UTF-8 sequence is encoded separately.
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                       (byte >= '0' && byte <= '9') || c == '/' || c == '-' || c == '.' ||
                       c == '_' || c == '~';
    if (plain) {
      uri.push_back(c);
    } else {
      uri.push_back('%');
      uri.push_back(kHex[byte >> 4U]);
      uri.push_back(kHex[byte & 0x0FU]);
    }
  }
  return uri;
}

// Async-signal-safe: runs argv and waits for it. True on exit status 0.
bool run_and_wait_in_child(const PreparedArgv& argv, bool search_path) {
  const pid_t child = ::fork();
  if (child < 0) {
    return false;
  }
  if (child == 0) {
    if (search_path) {
      ::execvp(argv.file(), argv.get());
    } else {
      ::execv(argv.file(), argv.get());
    }
    ::_exit(127);
  }
  // A failed exec exits with 127, so a missing program counts as a failure just like a program
  // that returned an error.
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      return false;
    }
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Async-signal-safe: returns once process `pid` has ended.
void wait_for_exit(pid_t pid) {
  // A pidfd becomes readable when its process ends, which also works for a process that is not our
  // child. If the process is already gone, opening fails and the fallback loop below ends on its
  // first check.
  const long pidfd = ::syscall(SYS_pidfd_open, pid, 0);
  if (pidfd >= 0) {
    pollfd watch{static_cast<int>(pidfd), POLLIN, 0};
    while (::poll(&watch, 1, -1) < 0 && errno == EINTR) {
    }
    ::close(static_cast<int>(pidfd));
    return;
  }
  timespec pause{0, 100'000'000};
  // Signal 0 only tests for existence; EPERM means that the process exists but belongs to someone
  // else. The test repeats every 0.1 seconds.
  while (::kill(pid, 0) == 0 || errno == EPERM) {
    ::nanosleep(&pause, nullptr);
  }
}

}  // namespace

bool could_launch_program(std::string_view target) {
  const auto path = local_path(target);
  if (!path || path->empty()) {
    return false;
  }
  // Handlers start desktop entries and executables instead of showing them.
  if (ends_with_ignoring_case(*path, ".desktop")) {
    return true;
  }
  struct stat info {};
  // Directories usually carry execute bits too, so only regular files count. stat follows symbolic
  // links, so a link to an executable is caught, and a missing file gives false.
  return ::stat(path->c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

Status open_with_system_handler(std::string_view target) {
  return posix::spawn_detached({"xdg-open", std::string(target)});
}

Status open_in_text_editor(std::string_view path) { return open_with_system_handler(path); }

// Asks the file manager to select the item and, if that call fails, opens the parent folder
// instead. Only a failure to resolve the path or to start the detached process reaches the caller.
Status reveal_in_file_manager(std::string_view path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(std::string(path), error);
  if (error) {
    return Error{error.message()};
  }
  // The URI is percent-encoded, so it cannot break out of the quoted string
  // in gdbus's argument syntax.
  const PreparedArgv show_item(
      {"gdbus", "call", "--session", "--dest", "org.freedesktop.FileManager1", "--object-path",
       "/org/freedesktop/FileManager1", "--method", "org.freedesktop.FileManager1.ShowItems",
       "['" + uri_for_path(absolute) + "']", ""});
  const PreparedArgv open_folder({"xdg-open", absolute.parent_path().string()});
  return posix::run_detached([&](int report_fd) {
    ::close(report_fd);  // the file manager may take its time; do not hold the host up
    if (run_and_wait_in_child(show_item, true)) {
      ::_exit(0);
    }
    ::execvp(open_folder.file(), open_folder.get());
    ::_exit(127);
    return 0;
  });
}

// Success means that the helper was started, not that the install worked. The helper waits for
// `wait_pid` to end, pauses 0.8 seconds, runs the installer to its end and then replaces itself
// with `program`.
Status start_updater_helper(ProcessId wait_pid, const std::filesystem::path& installer,
                            const std::filesystem::path& program) {
  // Downloads arrive without the execute bit; the file is in our own updates folder.
  struct stat info {};
  if (::stat(installer.c_str(), &info) == 0) {
    ::chmod(installer.c_str(), info.st_mode | S_IXUSR);
  }
  const PreparedArgv run_installer({installer.string(), "/P"});
  const PreparedArgv restart({program.string()});
  const auto pid = static_cast<pid_t>(wait_pid);
  return posix::run_detached([&](int report_fd) {
    ::close(report_fd);
    wait_for_exit(pid);
    timespec pause{0, 800'000'000};
    // nanosleep writes the unslept time back into `pause`, so an interrupted wait resumes where it
    // stopped.
    while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
    // A failed or cancelled install still brings the program back.
    run_and_wait_in_child(run_installer, false);
    ::execv(restart.file(), restart.get());
    ::_exit(127);
    return 0;
  });
}

}  // namespace norb::platform
