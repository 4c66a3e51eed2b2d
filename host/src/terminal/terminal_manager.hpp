#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/event_sink.hpp"
#include "core/result.hpp"
#include "platform/pty.hpp"
#include "terminal/input_queue.hpp"
#include "terminal/output_gate.hpp"

namespace norb {

// Bytes moved per read of a console, and so the most one `terminal:data` carries.
inline constexpr std::size_t kTerminalReadSize = 8192;

// Output a session may have sent that its page has not yet acknowledged, and
// the backlog at which its reader goes on after stopping. The page parses in
// batches of up to a megabyte and acknowledges each; measured with a 50 MB
// flood, a 2 MB and a 4 MB high watermark both let the widget draw as fast as
// the page takes in events at all (57 MB/s), and the smaller one keeps the
// page's queue under 2 MB.
inline constexpr std::size_t kTerminalHighWatermark = 2U << 20U;
inline constexpr std::size_t kTerminalLowWatermark = 1U << 20U;

struct TerminalSpawnRequest {
  std::string id;
  std::optional<std::string> cwd;
  std::uint16_t cols = 0;
  std::uint16_t rows = 0;
  std::optional<std::string> shell;
  // The window whose pane owns the session; its output goes there only.
  std::string window;
};

struct TerminalSession {
  std::unique_ptr<InputQueue> input;
  std::shared_ptr<OutputGate> output;
  std::unique_ptr<platform::PtyChild> child;
  std::optional<std::uint32_t> process_id;
  std::uint64_t generation = 0;
  // Last, so that it is released first: that frees a write blocked on a full
  // terminal before the input's writer thread is joined.
  std::unique_ptr<platform::PtyConsole> console;
};

// The shells of the terminal panes, by the id the UI gives each pane. Every
// method may be called from any thread. Each session has a reader thread that
// sends `terminal:data` for each read and `terminal:exit` when its shell ends by
// itself to the window that started it; killed and replaced sessions end
// silently. Each session also has a writer thread of its own (InputQueue).
class TerminalManager {
 public:
  TerminalManager();
  TerminalManager(const TerminalManager&) = delete;
  TerminalManager& operator=(const TerminalManager&) = delete;
  TerminalManager(TerminalManager&&) = delete;
  TerminalManager& operator=(TerminalManager&&) = delete;
  // Sessions are left running, as at program exit, but no event is emitted
  // from here on: every EventSink given to spawn() must outlive the manager.
  ~TerminalManager();

  // Starts a shell unless `id` is already running (then nothing changes).
  Status spawn(const TerminalSpawnRequest& request, EventSink& events);
  // Queues `data` for the shell behind earlier writes and returns at once.
  // Unknown ids are ignored.
  void write(const std::string& id, std::string_view data);
  // The page has parsed `bytes` more of the session's output.
  void acknowledge(const std::string& id, std::size_t bytes);
  Status resize(const std::string& id, std::uint16_t cols, std::uint16_t rows);
  // Ends the session's shell with every process it started.
  void kill(const std::string& id);
  // Kills every session as kill() does, at exit: the processes are ended
  // before this returns.
  void kill_all();
  // Interrupts what the shell runs; the shell keeps running. Where the
  // terminal has job control (POSIX), the interrupt character is queued behind
  // the earlier input, and the terminal driver signals the foreground job (the
  // program decides what to do with it); the answer is whether a job other than
  // the shell held the foreground. Elsewhere (Windows) every child of the shell
  // is ended with its descendants, and the answer is whether there was any.
  bool interrupt(const std::string& id);

  // The most output of the session ever sent and not yet acknowledged.
  [[nodiscard]] std::optional<std::size_t> peak_backlog(const std::string& id) const;

  [[nodiscard]] std::optional<std::uint32_t> process_id(const std::string& id) const;

 private:
  struct State;

  struct Reader {
    std::string id;
    std::string window;
    std::unique_ptr<platform::PtyReader> reader;
    std::shared_ptr<OutputGate> gate;
    std::uint64_t generation = 0;
  };
  static void read_output(const std::shared_ptr<State>& state, EventSink& events, Reader reader);

  std::shared_ptr<State> state_;
};

}  // namespace norb
