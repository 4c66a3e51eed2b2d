#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/endpoints.hpp"
#include "bridge/bridge_protocol.hpp"
#include "bridge/command_registry.hpp"
#include "bridge/event_sink.hpp"
#include "core/worker_pool.hpp"
#include "shell/event_server.hpp"
#include "shell/event_stream.hpp"
#include "shell/web_window.hpp"

namespace norb::shell {

struct ShellOptions {
  bool automation = false;                        // allow WebDriver to drive the main view
  std::optional<std::string> dev_url;             // load the UI from a development server
  std::optional<std::filesystem::path> data_dir;  // persistent web storage; none = ephemeral
  bool bench_markers = false;                     // print start-up markers for benchmarks
  bool hardware_acceleration = true;              // composited drawing through the GPU
  Endpoints endpoints;                            // told to every page
};

// Carries the answer to one host-command call back to its page: called with the
// encoded reply, from any thread, exactly once.
using BridgeReply = std::function<void(std::string text)>;

// The window shell: serves the embedded UI under the app's own origin, owns the
// windows, carries host-command calls and host events between pages and host.
// The toolkit's state (web context, timers) lives in `Toolkit`, defined by
// each window shell's implementation.
class AppShell final : public EventSink {
 public:
  static constexpr const char* kScheme = "norb-app";
  static constexpr const char* kOrigin = "norb-app://localhost";
  // The window the program lives in; the others close with it.
  static constexpr const char* kMainLabel = "main";

  AppShell(CommandRegistry& commands, ShellOptions options);
  AppShell(const AppShell&) = delete;
  AppShell& operator=(const AppShell&) = delete;
  AppShell(AppShell&&) = delete;
  AppShell& operator=(AppShell&&) = delete;
  ~AppShell() override;

  WebWindow& create_window(const WindowSpec& spec);
  [[nodiscard]] WebWindow* find_window(const std::string& label);
  [[nodiscard]] std::vector<std::string> window_labels() const;

  // Runs the event loop until the last window is gone.
  void run();
  // Ends the run the way closing every window does. Pages first hear
  // "app:quitting" and close themselves once what the user has not sent is
  // written; whatever is still open after a grace period (or at a second
  // request) is destroyed, and the loop ends with the last window.
  void quit();
  // Called on the main thread once the loop is ready, after the main window exists.
  void on_ready(std::function<void()> step) { ready_step_ = std::move(step); }

  // Turns on the web views' own underlining of misspelt words, once; callable from any thread.
  // Loading the system dictionary for it holds the main loop for some 50 ms, so it is done when
  // the loop has nothing else to do, and is asked for with the page's dictionary rather than at
  // start-up, where it held up the first frame.
  void start_spell_checking();

  void emit(const std::string& event, const Json& payload) override;
  void emit_bytes(const std::string& event, Json fields,
                  std::span<const std::uint8_t> bytes) override;
  void emit_to(const std::string& window, const std::string& event, const Json& payload) override;
  void emit_bytes_to(const std::string& window, const std::string& event, Json fields,
                     std::span<const std::uint8_t> bytes) override;

  // Internal to the shell: window callbacks. A host-command call from the page
  // at `page_uri` in the window `label`, as the page sent it (JSON text): it is
  // checked, run and answered through `reply`.
  void handle_call(const std::string& label, const std::string& message,
                   const std::string& page_uri, BridgeReply reply);
  void window_destroyed(const std::string& label);
  void page_replaced(const std::string& label);
  // A right click at the pointer over the active window, so its page opens
  // the web view's own context menu.
  Status context_click();

 private:
  struct Toolkit;
  struct QueuedScript {
    std::string script;
    std::vector<std::string> delivered_by_stream;
    std::optional<std::string> only;  // the one window it is for
  };

  bool authorize_stream(const std::string& label, const std::string& token);
  void adopt_stream(const std::string& label, int socket_fd);
  // To every window, or only to `only` when it is given.
  void broadcast(const std::string& frame, const std::function<std::string()>& script,
                 const std::string* only = nullptr);
  void flush_events();

  CommandRegistry& commands_;
  ShellOptions options_;
  BridgeGuard guard_;
  std::map<std::string, std::unique_ptr<WebWindow>> windows_;
  std::function<void()> ready_step_;
  bool loop_running_ = false;

  void destroy_all_windows();
  void quit_grace_over();

  std::mutex events_mutex_;
  std::vector<QueuedScript> pending_scripts_;
  std::map<std::string, std::shared_ptr<EventStream>> streams_;  // by window label
  bool flush_scheduled_ = false;
  std::atomic<bool> spell_checking_requested_ = false;
  std::vector<std::string> stream_labels_;  // windows_ keys, readable off the main thread
  std::unique_ptr<EventServer> event_server_;
  std::unique_ptr<Toolkit> toolkit_;

  WorkerPool workers_{4};
};

}  // namespace norb::shell
