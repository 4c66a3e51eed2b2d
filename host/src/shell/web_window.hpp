#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/json.hpp"
#include "core/result.hpp"
#include "shell/window_geometry.hpp"

namespace norb::shell {

struct WindowSpec {
  std::string label;
  std::string hash;  // "" for the main window, "#versions", "#testlive"
  std::string title = "NORB";
  int width = 1280;
  int height = 800;
  int min_width = 900;
  int min_height = 600;
  std::optional<std::string> background;  // "#RRGGBB"
  std::optional<int> x;
  std::optional<int> y;
};

struct ViewOptions {
  bool automation = false;            // driven by WebDriver
  bool hardware_acceleration = true;  // false: plain painting, no GL compositing
};

// One undecorated top-level window showing the app in a web view. Owned by the
// AppShell. The toolkit's window and view live in `Impl`, which each window
// shell defines for itself (the GTK one in web_window_gtk.hpp), so code shared
// by the shells sees only these operations.
class WebWindow {
 public:
  struct Impl;

  explicit WebWindow(std::unique_ptr<Impl> impl);
  WebWindow(const WebWindow&) = delete;
  WebWindow& operator=(const WebWindow&) = delete;
  WebWindow(WebWindow&&) = delete;
  WebWindow& operator=(WebWindow&&) = delete;
  ~WebWindow();

  [[nodiscard]] const std::string& label() const;
  [[nodiscard]] Impl& impl() const { return *impl_; }

  void run_script(const std::string& script);
  void send_event(const std::string& event, const Json& payload);

  // Asks to close: handed to the page when it intercepts closing, else destroys.
  void request_close();
  void destroy();
  void set_close_intercept(bool enabled);

  // Writes a PNG of the page shortly after it has finished loading.
  void write_screenshot_when_loaded(const std::string& path);

  void start_drag();
  Status synthesize_right_click();
  [[nodiscard]] bool is_maximized() const;
  [[nodiscard]] bool is_active() const;
  [[nodiscard]] int scale() const;

  // What the window commands do, in terms any window shell can provide.
  // Positions and sizes read back are physical pixels; move_to takes the
  // toolkit's logical ones, as the pages send them.
  void minimize();
  void unminimize();
  void maximize();
  void unmaximize();
  void show();
  void focus();
  // Destroys the window without asking the page; the shell then forgets it.
  void close_without_asking();
  void move_to(ScreenPoint position);
  [[nodiscard]] ScreenPoint outer_position() const;
  [[nodiscard]] ScreenSize outer_size() const;
  [[nodiscard]] std::optional<Monitor> current_monitor() const;
  [[nodiscard]] ScreenPoint cursor_position() const;
  void toggle_devtools();

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace norb::shell
