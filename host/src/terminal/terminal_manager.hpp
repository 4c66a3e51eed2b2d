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

namespace norb {

// Bytes moved per read of a console, and so the most one `terminal:data` carries.
inline constexpr std::size_t kTerminalReadSize = 8192;

struct TerminalSpawnRequest {
  std::string id;
  std::optional<std::string> cwd;
  std::uint16_t cols = 0;
  std::uint16_t rows = 0;
  std::optional<std::string> shell;
};

// Writes to one session are serialised here rather than under the map's
// mutex, so a shell that stops reading its input stalls only its own writers.
struct TerminalInput {
  std::mutex mutex;
  std::unique_ptr<platform::PtyWriter> writer;  // guarded by mutex
};

struct TerminalSession {
  std::unique_ptr<platform::PtyConsole> console;
  std::shared_ptr<TerminalInput> input;
  std::unique_ptr<platform::PtyChild> child;
  std::optional<std::uint32_t> process_id;
  std::uint64_t generation = 0;
};

// The shells of the terminal panes, by the id the UI gives each pane. Every
// method may be called from any thread. Each session has a reader thread that
// emits `terminal:data` for each read and `terminal:exit` when its shell ends by
// itself; killed and replaced sessions end silently.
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
  // Unknown ids are ignored.
  Status write(const std::string& id, std::string_view data);
  Status resize(const std::string& id, std::uint16_t cols, std::uint16_t rows);
  void kill(const std::string& id);
  // Kills every session as kill() does. At exit this frees the worker threads
  // that are stuck writing to a shell that does not read, before they are joined.
  void kill_all();
  // Force-ends every child of the shell with its descendants; the shell keeps
  // running. Whether there was any child to end.
  bool interrupt(const std::string& id);

  [[nodiscard]] std::optional<std::uint32_t> process_id(const std::string& id) const;

 private:
  struct State;

  static void read_output(const std::shared_ptr<State>& state, EventSink& events,
                          const std::string& id, std::unique_ptr<platform::PtyReader> reader,
                          std::uint64_t generation);

  std::shared_ptr<State> state_;
};

}  // namespace norb
