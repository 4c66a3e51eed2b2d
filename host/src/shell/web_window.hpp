#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "core/json.hpp"
#include "core/result.hpp"
#include "shell/window_geometry.hpp"

namespace norb::shell {

class AppShell;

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
  bool automation = false;            // driven by WebKitWebDriver
  bool hardware_acceleration = true;  // false: plain painting, no GL compositing
};

// One undecorated top-level window showing the app in a web view. Owned by the
// AppShell; the GTK window owns its widgets and is destroyed by GTK.
class WebWindow {
 public:
  WebWindow(AppShell& shell, const WindowSpec& spec, WebKitWebContext* context,
            const std::string& start_script, const std::string& url, const ViewOptions& options);
  WebWindow(const WebWindow&) = delete;
  WebWindow& operator=(const WebWindow&) = delete;
  WebWindow(WebWindow&&) = delete;
  WebWindow& operator=(WebWindow&&) = delete;
  ~WebWindow();

  [[nodiscard]] const std::string& label() const { return label_; }
  [[nodiscard]] GtkWindow* gtk_window() const { return GTK_WINDOW(window_); }
  [[nodiscard]] WebKitWebView* view() const { return view_; }

  void run_script(const std::string& script);
  void send_event(const std::string& event, const Json& payload);

  // Asks to close: handed to the page when it intercepts closing, else destroys.
  void request_close();
  void destroy();
  void set_close_intercept(bool enabled) { close_intercept_ = enabled; }

  // Writes a PNG of the page shortly after it has finished loading.
  void write_screenshot_when_loaded(const std::string& path);

  void start_drag();
  Status synthesize_right_click();
  [[nodiscard]] bool is_maximized() const;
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
  static gboolean on_delete(GtkWidget* widget, GdkEvent* event, gpointer self);
  static void on_destroy(GtkWidget* widget, gpointer self);
  static gboolean on_button_press(GtkWidget* widget, GdkEventButton* event, gpointer self);
  static gboolean on_motion(GtkWidget* widget, GdkEventMotion* event, gpointer self);
  static gboolean on_configure(GtkWidget* widget, GdkEventConfigure* event, gpointer self);
  static gboolean on_script_call(WebKitUserContentManager* manager, JSCValue* value,
                                 WebKitScriptMessageReply* reply, gpointer self);
  static void on_view_close(WebKitWebView* view, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static void on_load_changed_for_screenshot(WebKitWebView* view, WebKitLoadEvent event,
                                             gpointer self);

  [[nodiscard]] std::optional<GdkWindowEdge> edge_at(double x, double y) const;

  AppShell& shell_;
  std::string label_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::string screenshot_path_;
  bool close_intercept_ = false;
  bool destroyed_ = false;
  int last_x_ = -1;
  int last_y_ = -1;
  int last_width_ = -1;
  int last_height_ = -1;
};

}  // namespace norb::shell
