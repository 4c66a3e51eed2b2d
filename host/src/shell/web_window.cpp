#include "shell/web_window.hpp"

#include <array>
#include <cstdio>
#include <memory>

#include "shell/app_shell.hpp"
#include "shell/gobject_ptr.hpp"

namespace norb::shell {

namespace {

// Width of the invisible band along the window's edges that resizes it.
constexpr double kResizeBand = 5.0;

const char* cursor_name(GdkWindowEdge edge) {
  switch (edge) {
    case GDK_WINDOW_EDGE_NORTH_WEST:
      return "nw-resize";
    case GDK_WINDOW_EDGE_NORTH:
      return "n-resize";
    case GDK_WINDOW_EDGE_NORTH_EAST:
      return "ne-resize";
    case GDK_WINDOW_EDGE_WEST:
      return "w-resize";
    case GDK_WINDOW_EDGE_EAST:
      return "e-resize";
    case GDK_WINDOW_EDGE_SOUTH_WEST:
      return "sw-resize";
    case GDK_WINDOW_EDGE_SOUTH:
      return "s-resize";
    case GDK_WINDOW_EDGE_SOUTH_EAST:
      return "se-resize";
  }
  return "default";
}

}  // namespace

WebWindow::WebWindow(AppShell& shell, const WindowSpec& spec, WebKitWebContext* context,
                     const std::string& start_script, const std::string& url,
                     const ViewOptions& options)
    : shell_(shell), label_(spec.label) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(window_);
  gtk_window_set_title(window, spec.title.c_str());
  gtk_window_set_role(window, spec.label.c_str());
  gtk_window_set_decorated(window, FALSE);
  gtk_window_set_resizable(window, TRUE);
  gtk_window_set_default_size(window, spec.width, spec.height);
  GdkGeometry hints{};
  hints.min_width = spec.min_width;
  hints.min_height = spec.min_height;
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  if (spec.x && spec.y) {
    gtk_window_move(window, *spec.x, *spec.y);
  }

  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  WebKitUserScript* script =
      webkit_user_script_new(start_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "norb", nullptr);
  g_signal_connect(manager, "script-message-with-reply-received::norb", G_CALLBACK(on_script_call),
                   this);

  // The view takes its own reference to the content manager.
  view_ = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", manager,
                   "is-controlled-by-automation", options.automation ? TRUE : FALSE, nullptr));
  g_object_unref(manager);
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_developer_extras(settings, TRUE);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  if (!options.hardware_acceleration) {
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  if (spec.background) {
    GdkRGBA color;
    if (gdk_rgba_parse(&color, spec.background->c_str())) {
      webkit_web_view_set_background_color(view_, &color);
    }
  }
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

  gtk_widget_add_events(GTK_WIDGET(view_), GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button_press), this);
  g_signal_connect(view_, "motion-notify-event", G_CALLBACK(on_motion), this);
  g_signal_connect(view_, "close", G_CALLBACK(on_view_close), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);

  webkit_web_view_load_uri(view_, url.c_str());
  gtk_widget_show_all(window_);
  gtk_window_present(window);
}

WebWindow::~WebWindow() { destroy(); }

void WebWindow::destroy() {
  if (!destroyed_ && window_ != nullptr) {
    destroyed_ = true;
    g_signal_handlers_disconnect_by_data(window_, this);
    g_signal_handlers_disconnect_by_data(view_, this);
    gtk_widget_destroy(window_);
  }
}

void WebWindow::run_script(const std::string& script) {
  if (!destroyed_) {
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
  }
}

void WebWindow::send_event(const std::string& event, const Json& payload) {
  run_script("window.__norbHostEvent&&window.__norbHostEvent(" + Json(event).dump() + "," +
             payload.dump(-1, ' ', false, Json::error_handler_t::replace) + ");");
}

void WebWindow::request_close() {
  if (close_intercept_) {
    send_event("window:close-requested", nullptr);
  } else {
    close_without_asking();
  }
}

void WebWindow::start_drag() {
  GdkDisplay* display = gtk_widget_get_display(window_);
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  gint x = 0;
  gint y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(gtk_window(), 1, x, y, GDK_CURRENT_TIME);
}

Status WebWindow::synthesize_right_click() {
  GdkWindow* target = gtk_widget_get_window(GTK_WIDGET(view_));
  if (target == nullptr) {
    return Error{"SendInput failed"};
  }
  GdkDevice* pointer =
      gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(target)));
  gint x = 0;
  gint y = 0;
  gdk_window_get_device_position(target, pointer, &x, &y, nullptr);
  gint root_x = 0;
  gint root_y = 0;
  gdk_window_get_root_coords(target, x, y, &root_x, &root_y);
  for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->button.window = GDK_WINDOW(g_object_ref(target));
    event->button.send_event = TRUE;
    event->button.time = GDK_CURRENT_TIME;
    event->button.x = x;
    event->button.y = y;
    event->button.x_root = root_x;
    event->button.y_root = root_y;
    event->button.button = 3;
    gdk_event_set_device(event, pointer);
    gtk_main_do_event(event);
    gdk_event_free(event);  // also drops the window reference
  }
  return Ok{};
}

bool WebWindow::is_maximized() const { return gtk_window_is_maximized(gtk_window()) == TRUE; }

int WebWindow::scale() const { return gtk_widget_get_scale_factor(window_); }

void WebWindow::minimize() { gtk_window_iconify(gtk_window()); }
void WebWindow::unminimize() { gtk_window_deiconify(gtk_window()); }
void WebWindow::maximize() { gtk_window_maximize(gtk_window()); }
void WebWindow::unmaximize() { gtk_window_unmaximize(gtk_window()); }
void WebWindow::show() { gtk_widget_show(window_); }
void WebWindow::focus() { gtk_window_present(gtk_window()); }
void WebWindow::close_without_asking() { gtk_widget_destroy(window_); }
void WebWindow::move_to(ScreenPoint position) {
  gtk_window_move(gtk_window(), position.x, position.y);
}

ScreenPoint WebWindow::outer_position() const {
  gint x = 0;
  gint y = 0;
  gtk_window_get_position(gtk_window(), &x, &y);
  return {x * scale(), y * scale()};
}

ScreenSize WebWindow::outer_size() const {
  gint width = 0;
  gint height = 0;
  gtk_window_get_size(gtk_window(), &width, &height);
  return {width * scale(), height * scale()};
}

ScreenPoint WebWindow::cursor_position() const {
  GdkDevice* pointer =
      gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(window_)));
  gint x = 0;
  gint y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  return {x * scale(), y * scale()};
}

void WebWindow::toggle_devtools() {
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(view_);
  if (webkit_web_inspector_is_attached(inspector) ||
      webkit_web_inspector_get_web_view(inspector) != nullptr) {
    webkit_web_inspector_close(inspector);
  } else {
    webkit_web_inspector_show(inspector);
  }
}

std::optional<GdkWindowEdge> WebWindow::edge_at(double x, double y) const {
  if (is_maximized()) {
    return std::nullopt;
  }
  const int width = gtk_widget_get_allocated_width(GTK_WIDGET(view_));
  const int height = gtk_widget_get_allocated_height(GTK_WIDGET(view_));
  const bool left = x < kResizeBand;
  const bool right = x >= width - kResizeBand;
  const bool top = y < kResizeBand;
  const bool bottom = y >= height - kResizeBand;
  if (top && left) return GDK_WINDOW_EDGE_NORTH_WEST;
  if (top && right) return GDK_WINDOW_EDGE_NORTH_EAST;
  if (bottom && left) return GDK_WINDOW_EDGE_SOUTH_WEST;
  if (bottom && right) return GDK_WINDOW_EDGE_SOUTH_EAST;
  if (top) return GDK_WINDOW_EDGE_NORTH;
  if (bottom) return GDK_WINDOW_EDGE_SOUTH;
  if (left) return GDK_WINDOW_EDGE_WEST;
  if (right) return GDK_WINDOW_EDGE_EAST;
  return std::nullopt;
}

gboolean WebWindow::on_button_press(GtkWidget* /*widget*/, GdkEventButton* event, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  if (event->button != 1 || event->type != GDK_BUTTON_PRESS) {
    return FALSE;
  }
  auto edge = window->edge_at(event->x, event->y);
  if (!edge) {
    return FALSE;
  }
  gtk_window_begin_resize_drag(window->gtk_window(), *edge, static_cast<gint>(event->button),
                               static_cast<gint>(event->x_root), static_cast<gint>(event->y_root),
                               event->time);
  return TRUE;
}

gboolean WebWindow::on_motion(GtkWidget* widget, GdkEventMotion* event, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  auto edge = window->edge_at(event->x, event->y);
  if (!edge) {
    return FALSE;  // the page sets its own cursor
  }
  GdkWindow* gdk_window = gtk_widget_get_window(widget);
  GObjectPtr<GdkCursor> cursor(
      gdk_cursor_new_from_name(gdk_window_get_display(gdk_window), cursor_name(*edge)));
  gdk_window_set_cursor(gdk_window, cursor.get());
  return TRUE;
}

gboolean WebWindow::on_configure(GtkWidget* /*widget*/, GdkEventConfigure* event, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  const int scale = window->scale();
  if (event->x != window->last_x_ || event->y != window->last_y_) {
    window->last_x_ = event->x;
    window->last_y_ = event->y;
    window->send_event("window:moved", {{"x", event->x * scale}, {"y", event->y * scale}});
  }
  if (event->width != window->last_width_ || event->height != window->last_height_) {
    window->last_width_ = event->width;
    window->last_height_ = event->height;
    window->send_event("window:resized",
                       {{"width", event->width * scale}, {"height", event->height * scale}});
  }
  return FALSE;
}

gboolean WebWindow::on_delete(GtkWidget* /*widget*/, GdkEvent* /*event*/, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  if (window->close_intercept_) {
    window->send_event("window:close-requested", nullptr);
    return TRUE;
  }
  return FALSE;
}

void WebWindow::on_destroy(GtkWidget* /*widget*/, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  window->destroyed_ = true;
  window->shell_.window_destroyed(window->label_);  // deletes `window`
}

void WebWindow::on_view_close(WebKitWebView* /*view*/, gpointer self) {
  gtk_widget_destroy(static_cast<WebWindow*>(self)->window_);
}

void WebWindow::on_load_changed(WebKitWebView* /*view*/, WebKitLoadEvent event, gpointer self) {
  if (event == WEBKIT_LOAD_COMMITTED) {
    auto* window = static_cast<WebWindow*>(self);
    window->shell_.page_replaced(window->label_);
  }
}

namespace {

// Owns what a pending screenshot needs, so closing the window first is harmless.
struct ScreenshotJob {
  GObjectPtr<WebKitWebView> view;
  std::string path;
};

void on_snapshot_ready(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<ScreenshotJob> job(static_cast<ScreenshotJob*>(data));
  GError* error = nullptr;
  cairo_surface_t* surface =
      webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (surface == nullptr) {
    std::fprintf(stderr, "[shell] screenshot failed: %s\n",
                 error != nullptr ? error->message : "unknown error");
    g_clear_error(&error);
    return;
  }
  const bool written =
      cairo_surface_write_to_png(surface, job->path.c_str()) == CAIRO_STATUS_SUCCESS;
  std::fprintf(stderr,
               written ? "[shell] screenshot written to %s\n"
                       : "[shell] screenshot could not be written to %s\n",
               job->path.c_str());
  cairo_surface_destroy(surface);
}

gboolean take_snapshot(gpointer data) {
  auto* job = static_cast<ScreenshotJob*>(data);
  WebKitWebView* view = job->view.get();
  webkit_web_view_get_snapshot(view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE,
                               nullptr, on_snapshot_ready, job);
  return G_SOURCE_REMOVE;
}

}  // namespace

void WebWindow::write_screenshot_when_loaded(const std::string& path) {
  screenshot_path_ = path;
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed_for_screenshot), this);
}

void WebWindow::on_load_changed_for_screenshot(WebKitWebView* view, WebKitLoadEvent event,
                                               gpointer self) {
  if (event != WEBKIT_LOAD_FINISHED) {
    return;
  }
  auto* window = static_cast<WebWindow*>(self);
  g_signal_handlers_disconnect_by_func(
      view, reinterpret_cast<gpointer>(on_load_changed_for_screenshot), self);
  auto job = std::make_unique<ScreenshotJob>(ScreenshotJob{
      GObjectPtr<WebKitWebView>(WEBKIT_WEB_VIEW(g_object_ref(view))), window->screenshot_path_});
  // Let the UI render its first frames before taking the picture.
  g_timeout_add(1500, take_snapshot, job.release());
}

gboolean WebWindow::on_script_call(WebKitUserContentManager* /*manager*/, JSCValue* value,
                                   WebKitScriptMessageReply* reply, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  window->shell_.handle_call(*window, value, reply);
  return TRUE;
}

}  // namespace norb::shell
