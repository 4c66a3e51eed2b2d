#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "core/result.hpp"

namespace norb::platform {

struct PtySize {
  std::uint16_t cols = 0;
  std::uint16_t rows = 0;
};

struct PtyCommand {
  // UTF-8. A bare name is looked up on the search path. Started with no arguments.
  std::string program;
  // An existing directory; nullopt starts in the host's current directory.
  std::optional<std::filesystem::path> cwd;
  PtySize size;
};

// The primary side of a pseudo-terminal. Releasing it closes the console, which
// ends the pending and later reads and writes of the same terminal.
class PtyConsole {
 public:
  PtyConsole() = default;
  PtyConsole(const PtyConsole&) = delete;
  PtyConsole& operator=(const PtyConsole&) = delete;
  PtyConsole(PtyConsole&&) = delete;
  PtyConsole& operator=(PtyConsole&&) = delete;
  virtual ~PtyConsole() = default;

  virtual Status resize(PtySize size) = 0;
  // Whether a job other than the shell holds the terminal's foreground (POSIX:
  // the foreground process group is not the shell's). Always false where the
  // console has no job control (Windows).
  [[nodiscard]] virtual bool runs_foreground_job() const = 0;
};

class PtyReader {
 public:
  PtyReader() = default;
  PtyReader(const PtyReader&) = delete;
  PtyReader& operator=(const PtyReader&) = delete;
  PtyReader(PtyReader&&) = delete;
  PtyReader& operator=(PtyReader&&) = delete;
  virtual ~PtyReader() = default;

  // Blocks until output arrives. 0 means the end: the terminal hung up or the
  // console was released.
  virtual Result<std::size_t> read(std::span<std::uint8_t> buffer) = 0;
};

class PtyWriter {
 public:
  PtyWriter() = default;
  PtyWriter(const PtyWriter&) = delete;
  PtyWriter& operator=(const PtyWriter&) = delete;
  PtyWriter(PtyWriter&&) = delete;
  PtyWriter& operator=(PtyWriter&&) = delete;
  virtual ~PtyWriter() = default;

  // Writes every byte (nothing is buffered on the way). Fails once the console is released.
  virtual Status write_all(std::span<const std::uint8_t> bytes) = 0;
};

// A started program. Destroying one that was never waited for kills and reaps it.
class PtyChild {
 public:
  PtyChild() = default;
  PtyChild(const PtyChild&) = delete;
  PtyChild& operator=(const PtyChild&) = delete;
  PtyChild(PtyChild&&) = delete;
  PtyChild& operator=(PtyChild&&) = delete;
  virtual ~PtyChild() = default;

  [[nodiscard]] virtual std::optional<std::uint32_t> pid() const = 0;
  // Ends the program together with everything it started: on POSIX every
  // process of its session and every descendant, on Windows its process tree.
  virtual Status kill() = 0;
  // Blocks until the program ends and returns its exit code (on POSIX, a
  // program ended by a signal reports 128 + the signal number, like a shell).
  virtual Result<std::uint32_t> wait() = 0;
};

struct PtyProcess {
  std::unique_ptr<PtyConsole> console;
  std::unique_ptr<PtyReader> reader;
  std::unique_ptr<PtyWriter> writer;
  std::unique_ptr<PtyChild> child;
};

// Whether Ctrl+C is delivered as the interrupt character written to the
// terminal's input, which the terminal driver turns into a signal for the
// foreground job (POSIX). Where it is not (Windows), an interrupt ends the
// shell's children instead.
bool interrupts_by_character();

// The program a terminal runs when none is named: the user's login shell
// (SHELL, else /bin/sh) on POSIX, Windows PowerShell on Windows.
std::string default_shell();

// Opens a pseudo-terminal of the given size and starts the program on it with
// the host's environment. No descriptor or handle of the host is inherited.
Result<PtyProcess> spawn_on_pty(const PtyCommand& command);

}  // namespace norb::platform
