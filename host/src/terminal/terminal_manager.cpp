/*
 * Starts shells on pseudo-terminals and keeps the running sessions in a map by id, under one
 * mutex. Input and acknowledgements go from a call to the session's queue or gate; output comes
 * back on a detached reader thread, which emits each chunk and then passes the gate. A session
 * leaves the map either by a kill or replacement or when its reader reaches the end of output, and
 * whoever takes it out finishes it. Readers share State rather than the manager, so they can go on
 * after the manager is destroyed.
 */
#include "terminal/terminal_manager.hpp"

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/process_tree.hpp"

namespace norb {
namespace {

// Unicode White_Space, as UTF-8, besides the ASCII blanks.
constexpr std::string_view kUnicodeBlanks[] = {"\u0085", "\u00A0", "\u1680", "\u2000", "\u2001",
                                               "\u2002", "\u2003", "\u2004", "\u2005", "\u2006",
                                               "\u2007", "\u2008", "\u2009", "\u200A", "\u2028",
                                               "\u2029", "\u202F", "\u205F", "\u3000"};

// Gives the byte length of one leading blank, or 0, which ends the caller's loop. The range '\t'
// to '\r' covers the five ASCII control blanks; U+00A0 counts 2 bytes and U+3000 counts 3.
std::size_t blank_prefix(std::string_view text) {
  if (!text.empty() && (text.front() == ' ' || (text.front() >= '\t' && text.front() <= '\r'))) {
    return 1;
  }
  for (std::string_view blank : kUnicodeBlanks) {
    if (text.starts_with(blank)) {
      return blank.size();
    }
  }
  return 0;
}

// Matches whole UTF-8 sequences, so trimming never leaves part of a blank behind.
std::size_t blank_suffix(std::string_view text) {
  if (!text.empty() && (text.back() == ' ' || (text.back() >= '\t' && text.back() <= '\r'))) {
    return 1;
  }
  for (std::string_view blank : kUnicodeBlanks) {
    if (text.ends_with(blank)) {
      return blank.size();
    }
  }
  return 0;
}

// NUL characters removed, then blanks trimmed from both ends.
std::string cleaned(std::string_view text) {
  // NULs go first, because one at the edge would stop the trimming: a NUL followed by " /bin/sh\n"
  // becomes " /bin/sh\n" and then "/bin/sh".
  std::string kept;
  kept.reserve(text.size());
  for (char c : text) {
    if (c != '\0') {
      kept += c;
    }
  }
  std::string_view view = kept;
  while (std::size_t n = blank_prefix(view)) {
    view.remove_prefix(n);
  }
  while (std::size_t n = blank_suffix(view)) {
    view.remove_suffix(n);
  }
  return std::string(view);
}

// A cwd that is absent, blank or not a directory gives nullopt instead of an error, so a stale
// path does not keep the terminal from starting.
std::optional<std::filesystem::path> existing_directory(const std::optional<std::string>& cwd) {
  if (!cwd) {
    return std::nullopt;
  }
  std::string text = cleaned(*cwd);
  if (text.empty()) {
    return std::nullopt;
  }
  // A path built from char8_t text is read as UTF-8 on every platform; plain char would follow the
  // system's code page on Windows.
  std::filesystem::path path(std::u8string(text.begin(), text.end()));
  std::error_code error;
  if (!std::filesystem::is_directory(path, error)) {
    return std::nullopt;
  }
  return path;
}

// Runs `task` on a thread of its own; inline when no thread can be started.
template <class Task>
void run_detached(Task task) {
  // The task is held by a shared pointer so that it is still here to run inline if the thread's
  // constructor throws. It also lets a move-only task be captured by a copyable lambda.
  auto shared = std::make_shared<Task>(std::move(task));
  try {
    std::thread([shared] { (*shared)(); }).detach();
  } catch (const std::system_error&) {
    (*shared)();
  }
}

}  // namespace

struct TerminalManager::State {
  mutable std::mutex mutex;
  std::map<std::string, std::unique_ptr<TerminalSession>, std::less<>> sessions;  // guarded
  // Atomic because spawn takes the next number without holding the mutex.
  std::atomic<std::uint64_t> next_generation{0};

  // Reader threads may outlive the manager; they emit only while this is open.
  std::shared_mutex events_gate;
  bool events_open = true;  // guarded by events_gate

  // The shared lock lets several readers emit at once, while the manager's destructor, which needs
  // the lock alone, waits for emits in progress.
  template <class Emit>
  void emit(Emit&& emit_event) {
    std::shared_lock lock(events_gate);
    if (events_open) {
      emit_event();
    }
  }

  // The session under `id` if it is still the one of `generation`, taken out of the map.
  std::unique_ptr<TerminalSession> take_if_current(const std::string& id,
                                                   std::uint64_t generation) {
    std::lock_guard lock(mutex);
    auto it = sessions.find(id);
    // The id alone is not enough. If "a" is killed as generation 4 and spawned again as 5, the old
    // reader finds 5 here and must leave the new session alone.
    if (it == sessions.end() || it->second->generation != generation) {
      return nullptr;
    }
    auto session = std::move(it->second);
    sessions.erase(it);
    return session;
  }
};

namespace {

// Ends a session that left the map by a kill or a replacement. Its processes
// are ended at once; then the console goes (the reader and a write blocked on
// a full terminal stop), and the shell is reaped on a short-lived thread so
// that the caller does not wait for it.
void end_session(std::unique_ptr<TerminalSession> session) {
  // Closed first, so a reader waiting for the page's acknowledgement wakes and stops.
  session->output->close();
  // The child and the input queue are taken out so that they survive the session, whose reset
  // below releases the console. Destroying the queue joins its writer, which could stay blocked if
  // the console were still open.
  std::unique_ptr<platform::PtyChild> child = std::move(session->child);
  std::unique_ptr<InputQueue> input = std::move(session->input);
  (void)child->kill();
  session.reset();
  run_detached([child = std::move(child), input = std::move(input)]() mutable {
    input.reset();
    (void)child->wait();
  });
}

}  // namespace

TerminalManager::TerminalManager() : state_(std::make_shared<State>()) {}

TerminalManager::~TerminalManager() {
  // Once this lock is granted no emit is running, and later ones see the flag and skip the sink,
  // so the sink may be destroyed after the manager.
  std::unique_lock lock(state_->events_gate);
  state_->events_open = false;
}

Status TerminalManager::spawn(const TerminalSpawnRequest& request, EventSink& events) {
  {
    std::lock_guard lock(state_->mutex);
    // Spawning an id that is already running succeeds and changes nothing. The lock is then
    // released, so starting the process does not hold up other sessions.
    if (state_->sessions.contains(request.id)) {
      return Ok{};
    }
  }
  platform::PtyCommand command;
  command.program = request.shell ? cleaned(*request.shell) : std::string();
  if (command.program.empty()) {
    command.program = platform::default_shell();
  }
  command.cwd = existing_directory(request.cwd);
  command.size = platform::PtySize{request.cols, request.rows};
  auto started = platform::spawn_on_pty(command);
  if (!started) {
    return started.error();
  }
  platform::PtyProcess& process = started.value();

  auto session = std::make_unique<TerminalSession>();
  session->console = std::move(process.console);
  session->input = std::make_unique<InputQueue>(std::move(process.writer));
  if (auto started_writer = session->input->start(); !started_writer) {
    return started_writer.error();  // the child is killed and reaped with `process`
  }
  session->output = std::make_shared<OutputGate>(kTerminalHighWatermark, kTerminalLowWatermark);
  // The reader keeps its own share of the gate, since the session can be destroyed while the
  // reader is still waiting on it.
  auto gate = session->output;
  session->process_id = process.child->pid();
  session->child = std::move(process.child);
  session->generation = state_->next_generation.fetch_add(1);
  const std::uint64_t generation = session->generation;

  std::unique_ptr<TerminalSession> displaced;
  {
    std::lock_guard lock(state_->mutex);
    // The session enters the map before its reader starts. Otherwise a program that ends at once
    // could have its reader look for the session too early, and no exit would be reported.
    auto& slot = state_->sessions[request.id];
    displaced = std::exchange(slot, std::move(session));
  }
  // Two spawns of one id raced; the later one wins and the other ends unseen.
  if (displaced) {
    end_session(std::move(displaced));
  }

  try {
    std::thread(
        read_output, state_, std::ref(events),
        Reader{request.id, request.window, std::move(process.reader), std::move(gate), generation})
        .detach();
  } catch (const std::system_error& error) {
    // Without a reader nobody would notice the session's end, so it is taken back out, unless a
    // kill or another spawn already did so.
    if (auto own = state_->take_if_current(request.id, generation)) {
      end_session(std::move(own));
    }
    return Error{std::string("failed to start the terminal reader: ") + error.what()};
  }
  return Ok{};
}

void TerminalManager::write(const std::string& id, std::string_view data) {
  std::lock_guard lock(state_->mutex);
  auto it = state_->sessions.find(id);
  if (it != state_->sessions.end()) {
    // Only queues the bytes, so the mutex is not held during a terminal write.
    it->second->input->push(data);
  }
}

void TerminalManager::acknowledge(const std::string& id, std::size_t bytes) {
  std::lock_guard lock(state_->mutex);
  auto it = state_->sessions.find(id);
  if (it != state_->sessions.end()) {
    it->second->output->acknowledge(bytes);
  }
}

Status TerminalManager::resize(const std::string& id, std::uint16_t cols, std::uint16_t rows) {
  std::lock_guard lock(state_->mutex);
  auto it = state_->sessions.find(id);
  if (it == state_->sessions.end()) {
    // A session may end just before the page's call arrives, so an unknown id counts as success.
    return Ok{};
  }
  // Called under the lock so that a concurrent kill cannot destroy the console during the resize.
  return it->second->console->resize(platform::PtySize{cols, rows});
}

void TerminalManager::kill(const std::string& id) {
  std::unique_ptr<TerminalSession> session;
  {
    std::lock_guard lock(state_->mutex);
    auto it = state_->sessions.find(id);
    if (it == state_->sessions.end()) {
      return;
    }
    // With the session out of the map, its reader finds nothing to take and sends no
    // terminal:exit; ending it happens outside the lock.
    session = std::move(it->second);
    state_->sessions.erase(it);
  }
  end_session(std::move(session));
}

void TerminalManager::kill_all() {
  std::map<std::string, std::unique_ptr<TerminalSession>, std::less<>> sessions;
  {
    std::lock_guard lock(state_->mutex);
    // The swap empties the map in one step, and the sessions are ended without the lock. One
    // spawned afterwards is not affected.
    sessions.swap(state_->sessions);
  }
  for (auto& [id, session] : sessions) {
    end_session(std::move(session));
  }
}

bool TerminalManager::interrupt(const std::string& id) {
  if (platform::interrupts_by_character()) {
    std::lock_guard lock(state_->mutex);
    auto it = state_->sessions.find(id);
    if (it == state_->sessions.end()) {
      return false;
    }
    // Asked before the character is queued, since the character may end the very job being asked
    // about.
    const bool job = it->second->console->runs_foreground_job();
    it->second->input->push("\x03");
    return job;
  }
  // Here the shell itself is kept and only the process trees below it are ended. process_id takes
  // the mutex itself, so it must not be held at this point.
  std::optional<std::uint32_t> shell = process_id(id);
  if (!shell) {
    return false;
  }
  auto snapshot = platform::process_snapshot();
  if (!snapshot) {
    return false;
  }
  std::vector<std::uint32_t> children = platform::child_processes(snapshot.value(), *shell);
  for (std::uint32_t child : children) {
    (void)platform::terminate_process_tree(child);
  }
  // Tells whether the shell had children, not whether ending them worked.
  return !children.empty();
}

std::optional<std::size_t> TerminalManager::peak_backlog(const std::string& id) const {
  std::lock_guard lock(state_->mutex);
  auto it = state_->sessions.find(id);
  if (it == state_->sessions.end()) {
    return std::nullopt;
  }
  return it->second->output->peak();
}

std::optional<std::uint32_t> TerminalManager::process_id(const std::string& id) const {
  std::lock_guard lock(state_->mutex);
  auto it = state_->sessions.find(id);
  if (it == state_->sessions.end()) {
    return std::nullopt;
  }
  return it->second->process_id;
}

void TerminalManager::read_output(const std::shared_ptr<State>& state, EventSink& events,
                                  Reader reader) {
  std::vector<std::uint8_t> buffer(kTerminalReadSize);
  for (;;) {
    auto count = reader.reader->read(buffer);
    if (!count || count.value() == 0) {
      break;  // a failed read ends the stream like the end of output
    }
    // The chunk is emitted before it is counted at the gate, so the page already has the bytes it
    // must acknowledge to release a waiting reader.
    state->emit([&] {
      events.emit_bytes_to(reader.window, "terminal:data", Json{{"id", reader.id}},
                           std::span<const std::uint8_t>(buffer.data(), count.value()));
    });
    if (!reader.gate->sent(count.value())) {
      break;  // killed while waiting for the page
    }
  }
  reader.reader.reset();
  // Killed or replaced sessions are gone from the map or carry a newer generation.
  std::unique_ptr<TerminalSession> own = state->take_if_current(reader.id, reader.generation);
  if (!own) {
    return;
  }
  // Reached only by a session that ended by itself. The child is waited for before the event
  // because the event carries its exit code; a failed wait is sent as 0.
  auto code = own->child->wait();
  state->emit([&] {
    events.emit_to(reader.window, "terminal:exit",
                   Json{{"id", reader.id}, {"code", code ? code.value() : 0U}});
  });
}

}  // namespace norb
