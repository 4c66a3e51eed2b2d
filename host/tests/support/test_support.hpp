/*
 * Shared helpers for the host tests: scratch folders, file reading and writing, polling,
 * environment changes, helper processes and loopback ports. TempDir, ScopedEnv and TestProcess
 * undo their effect in the destructor and can be neither copied nor moved, so each effect is
 * undone once, in reverse order of declaration. The process and port helpers exist only outside
 * Windows.
 */
#pragma once

#ifndef _WIN32
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
// Handed to posix_spawnp below, so a helper process also sees variables set through ScopedEnv.
extern char** environ;  // NOLINT(readability-redundant-declaration)
#endif

namespace norb::test {

// A fresh directory removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir() {
#ifdef _WIN32
    std::random_device random;
    // create_directory() returns false for a folder that already exists, so a name clash leads to
    // another try and never to sharing, and later deleting, a folder that was there before.
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      auto candidate = std::filesystem::temp_directory_path() /
                       ("norb-test-" + std::to_string(random()) + std::to_string(random()));
      if (std::filesystem::create_directory(candidate)) {
        path_ = candidate;
      }
    }
    if (path_.empty()) {
      throw std::runtime_error("cannot make a temporary folder");
    }
#else
    std::string pattern = (std::filesystem::temp_directory_path() / "norb-test-XXXXXX").string();
    // mkdtemp() replaces the X characters in place, so the buffer must be writable and holds the
    // real name afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
#endif
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  TempDir(TempDir&&) = delete;
  TempDir& operator=(TempDir&&) = delete;
  ~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor, which
    // would end the test program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& child) const {
    return path_ / child;
  }

 private:
  std::filesystem::path path_;
};

inline void write_text(const std::filesystem::path& path, const std::string& text,
                       bool executable = false) {
  std::filesystem::create_directories(path.parent_path());
  // The temporary stream is closed at the end of this statement, so the text is in the file before
  // its mode changes or a caller runs it.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  if (executable) {
    std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add);
  }
}

inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  // A file that cannot be opened reads as an empty string, so check for existence separately where
  // the difference matters.
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A final newline adds no extra entry, but blank lines are kept: "a\n\nb\n" gives "a", "" and "b".
inline std::vector<std::string> read_lines(const std::filesystem::path& path) {
  std::vector<std::string> lines;
  std::istringstream stream(read_text(path));
  for (std::string line; std::getline(stream, line);) {
    lines.push_back(line);
  }
  return lines;
}

// Polls `condition` until it holds or a generous deadline passes.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds deadline = std::chrono::seconds(15)) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < until) {
    if (condition()) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // One last look after the deadline, for a condition that came true during the final sleep.
  return condition();
}

// Sets an environment variable for the length of a scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    // The old value is copied before the variable changes, as the pointer from getenv() may not
    // survive that. If the variable was not set, old_ stays empty and the destructor removes it
    // again.
    if (const char* old = std::getenv(name)) {  // NOLINT(concurrency-mt-unsafe)
      old_ = old;
    }
    set(value);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ScopedEnv(ScopedEnv&&) = delete;
  ScopedEnv& operator=(ScopedEnv&&) = delete;
  ~ScopedEnv() { set(old_); }

 private:
  void set(const std::optional<std::string>& value) {
#ifdef _WIN32
    ::_putenv_s(name_.c_str(), value ? value->c_str() : "");
#else
    if (value) {
      ::setenv(name_.c_str(), value->c_str(), 1);  // NOLINT(concurrency-mt-unsafe)
    } else {
      ::unsetenv(name_.c_str());  // NOLINT(concurrency-mt-unsafe)
    }
#endif
  }
  std::string name_;
  std::optional<std::string> old_;
};

#ifndef _WIN32
// Alive and not a zombie.
inline bool process_alive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  // There is no such file once the process is gone and reaped, so the read fails and the answer is
  // false.
  if (!std::getline(stat, text)) {
    return false;
  }
  // The state letter follows the name in parentheses, and the name may itself contain one. In `42
  // (a) b) S 1` only the last `)` leads to the state, two characters on.
  const auto close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

// A helper process started by the test and killed and reaped at the end.
class TestProcess {
 public:
  // `argv` must hold at least the program name, which is looked up through PATH. The strings are
  // copied because posix_spawnp wants writable pointers, and the pointers are taken once the copy
  // is complete.
  explicit TestProcess(const std::vector<std::string>& argv) {
    std::vector<std::string> storage = argv;
    std::vector<char*> pointers;
    for (auto& text : storage) {
      pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    // When this throws, the destructor does not run, so kill() is not reached with pid_ still 0,
    // which would signal the test's own process group.
    if (::posix_spawnp(&pid_, pointers[0], nullptr, nullptr, pointers.data(), environ) != 0) {
      throw std::runtime_error("cannot start " + argv.front());
    }
  }
  TestProcess(const TestProcess&) = delete;
  TestProcess& operator=(const TestProcess&) = delete;
  TestProcess(TestProcess&&) = delete;
  TestProcess& operator=(TestProcess&&) = delete;
  // SIGKILL cannot be caught, so the wait that follows ends; without that wait the helper would
  // stay behind as a zombie.
  ~TestProcess() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  [[nodiscard]] pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = 0;
};

// A loopback port nobody listens on right now.
inline std::uint16_t free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port stays 0, which makes bind() pick an unused one; getsockname() then reads back which.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// Makes a real connection over IPv4 loopback, so the listener sees a client that leaves at once,
// and a server bound only to ::1 counts as not listening.
inline bool port_listening(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

#endif

}  // namespace norb::test
