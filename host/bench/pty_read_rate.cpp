// The raw rate at which a pseudo-terminal delivers a command's output to a
// reader in 8192-byte reads: the ceiling for terminal output into the page.
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  const long long total = argc > 1 ? std::atoll(argv[1]) : 50'000'000LL;
  const std::string command = "head -c " + std::to_string(total) + " /dev/zero | tr '\\0' a";
  int master = -1;
  winsize size{24, 80, 0, 0};
  const auto started = std::chrono::steady_clock::now();
  const pid_t child = forkpty(&master, nullptr, nullptr, &size);
  if (child == 0) {
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  std::array<char, 8192> buffer{};
  long long received = 0;
  for (;;) {
    const ssize_t n = read(master, buffer.data(), buffer.size());
    if (n <= 0) {
      break;
    }
    received += n;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  waitpid(child, nullptr, 0);
  std::printf("%.1f\n", static_cast<double>(received) / 1e6 / seconds);
  return 0;
}
