/*
 * Runs one borderless GTK window around a WebKit view. Impl registers itself with the toolkit's
 * signals: calls from the page go through on_script_call to the shell and are answered on the main
 * thread, while events travel the other way as scripts run in the view. A window ends either
 * through GTK, where on_destroy informs the shell, or through destroy(), which disconnects its
 * handlers first so the shell is not called back. The destroyed flag guards both paths and stops
 * later scripts.
 */
#include "shell/web_window.hpp"

#include <array>
#include <cstdio>
#include <memory>
#include <utility>

#include "shell/app_shell.hpp"
#include "shell/gobject_ptr.hpp"
#include "shell/web_window_gtk.hpp"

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
  // Reached only by a value outside the enum, since each edge returns above.
  return "default";
}

}  // namespace

// Connects the window and view signals before loading and showing, so the first load and configure
// events already reach the handlers. They hold a raw `this`, which is why Impl must stay at one
// address until the window is gone.
WebWindow::Impl::Impl(AppShell& shell, const WindowSpec& spec, WebKitWebContext* context,
                      const std::string& start_script, const std::string& url,
                      const ViewOptions& options)
    : shell(shell), label(spec.label) {
  window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* top = GTK_WINDOW(window);
  gtk_window_set_title(top, spec.title.c_str());
  gtk_window_set_role(top, spec.label.c_str());
  // Without a system frame there is no border to grab; edge_at and the button handler supply
  // resizing instead.
  gtk_window_set_decorated(top, FALSE);
  gtk_window_set_resizable(top, TRUE);
  gtk_window_set_default_size(top, spec.width, spec.height);
  GdkGeometry hints{};
  hints.min_width = spec.min_width;
  hints.min_height = spec.min_height;
  // Only the minimum size is flagged, so GTK ignores the zeroed remaining fields.
  gtk_window_set_geometry_hints(top, nullptr, &hints, GDK_HINT_MIN_SIZE);
  // Both coordinates are needed; with one missing, placement is left to the window manager.
  if (spec.x && spec.y) {
    gtk_window_move(top, *spec.x, *spec.y);
  }

  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  // Injected at document start, so it runs before the page's own scripts, and in the top frame
  // only, so embedded frames do not get it.
  WebKitUserScript* script =
      webkit_user_script_new(start_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "norb", nullptr);
  // The detail after "::" must equal the handler name registered above, or the page's messages
  // never reach on_script_call.
  g_signal_connect(manager, "script-message-with-reply-received::norb", G_CALLBACK(on_script_call),
                   this);

  // The view takes its own reference to the content manager.
  view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", manager,
                   "is-controlled-by-automation", options.automation ? TRUE : FALSE, nullptr));
  g_object_unref(manager);
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, TRUE);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  if (!options.hardware_acceleration) {
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  if (spec.background) {
    GdkRGBA color;
    // A colour that does not parse leaves the view's default background in place.
    if (gdk_rgba_parse(&color, spec.background->c_str())) {
      webkit_web_view_set_background_color(view, &color);
    }
  }
  // The container takes over the view's floating reference, so destroying the window releases the
  // view as well.
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

  // The resize band needs pointer motion for its cursor and button presses to start the drag.
  gtk_widget_add_events(GTK_WIDGET(view), GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK);
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_button_press), this);
  g_signal_connect(view, "motion-notify-event", G_CALLBACK(on_motion), this);
  g_signal_connect(view, "close", G_CALLBACK(on_view_close), this);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), this);

  webkit_web_view_load_uri(view, url.c_str());
  gtk_widget_show_all(window);
  gtk_window_present(top);
}

WebWindow::WebWindow(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Does nothing when GTK destroyed the window first, because on_destroy has already set the flag.
WebWindow::~WebWindow() { destroy(); }

std::unique_ptr<WebWindow> open_web_window(AppShell& shell, const WindowSpec& spec,
                                           WebKitWebContext* context,
                                           const std::string& start_script, const std::string& url,
                                           const ViewOptions& options) {
  return std::make_unique<WebWindow>(
      std::make_unique<WebWindow::Impl>(shell, spec, context, start_script, url, options));
}

const std::string& WebWindow::label() const { return impl_->label; }

void WebWindow::destroy() { impl_->destroy(); }

// The handlers are disconnected before the widget is destroyed. Otherwise on_destroy would run
// inside this call and have the shell delete the object that is still executing.
void WebWindow::Impl::destroy() {
  if (!destroyed && window != nullptr) {
    destroyed = true;
    g_signal_handlers_disconnect_by_data(window, this);
    g_signal_handlers_disconnect_by_data(view, this);
    gtk_widget_destroy(window);
  }
}

void WebWindow::run_script(const std::string& script) { impl_->run_script(script); }

void WebWindow::Impl::run_script(const std::string& script) {
  // Once the window is destroyed the view pointer may dangle, so late scripts are dropped. The
  // null callback means nobody waits for a result or hears of a script error.
  if (!destroyed) {
    webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
  }
}

void WebWindow::send_event(const std::string& event, const Json& payload) {
  impl_->send_event(event, payload);
}

// Builds a call such as window.__norbHostEvent("window:moved",{"x":10,"y":20}), relying on JSON
// being valid script. The && makes a page that has not installed the function ignore the event.
// Invalid UTF-8 in the payload is replaced, but the event name is dumped strictly and would throw.
void WebWindow::Impl::send_event(const std::string& event, const Json& payload) {
  run_script("window.__norbHostEvent&&window.__norbHostEvent(" + Json(event).dump() + "," +
             payload.dump(-1, ' ', false, Json::error_handler_t::replace) + ");");
}

void WebWindow::set_close_intercept(bool enabled) { impl_->close_intercept = enabled; }

// Makes the same choice as on_delete: with the intercept on, the page is only told, and the window
// stays open until something else closes it.
void WebWindow::request_close() {
  if (impl_->close_intercept) {
    send_event("window:close-requested", nullptr);
  } else {
    close_without_asking();
  }
}

// No GDK event is at hand here, so the pointer position is queried, and button 1 and the current
// time are filled in for the window manager.
void WebWindow::start_drag() {
  GdkDisplay* display = gtk_widget_get_display(impl_->window);
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  gint x = 0;
  gint y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(impl_->gtk_window(), 1, x, y, GDK_CURRENT_TIME);
}

// Sends a press and then a release of button 3 at the pointer's place straight into GTK's event
// dispatch, so the view handles them like device input.
Status WebWindow::synthesize_right_click() {
  GdkWindow* target = gtk_widget_get_window(GTK_WIDGET(impl_->view));
  // The view has no GdkWindow until it is realized.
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
  // An event carries both window-relative and screen coordinates, so the screen pair is derived
  // from the relative one.
  gdk_window_get_root_coords(target, x, y, &root_x, &root_y);
  for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    // The event must own this reference, because freeing it drops one; a bare pointer would take
    // away a reference the view relies on.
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

bool WebWindow::is_maximized() const { return impl_->is_maximized(); }
bool WebWindow::Impl::is_maximized() const { return gtk_window_is_maximized(gtk_window()) == TRUE; }

bool WebWindow::is_active() const { return gtk_window_is_active(impl_->gtk_window()) == TRUE; }

int WebWindow::scale() const { return impl_->scale(); }
int WebWindow::Impl::scale() const { return gtk_widget_get_scale_factor(window); }

void WebWindow::minimize() { gtk_window_iconify(impl_->gtk_window()); }
void WebWindow::unminimize() { gtk_window_deiconify(impl_->gtk_window()); }
void WebWindow::maximize() { gtk_window_maximize(impl_->gtk_window()); }
void WebWindow::unmaximize() { gtk_window_unmaximize(impl_->gtk_window()); }
void WebWindow::show() { gtk_widget_show(impl_->window); }
void WebWindow::focus() { gtk_window_present(impl_->gtk_window()); }
// Skips "delete-event", so the intercept is not consulted. Unlike destroy(), it leaves the
// handlers connected: on_destroy informs the shell, which deletes this object, so members must not
// be touched afterwards.
void WebWindow::close_without_asking() { gtk_widget_destroy(impl_->window); }
void WebWindow::move_to(ScreenPoint position) {
  gtk_window_move(impl_->gtk_window(), position.x, position.y);
}

// GTK reports logical units and callers get them times the whole-number scale: at scale 2, a
// window at (100, 50) gives {200, 100}. outer_size and cursor_position convert the same way.
ScreenPoint WebWindow::outer_position() const {
  gint x = 0;
  gint y = 0;
  gtk_window_get_position(impl_->gtk_window(), &x, &y);
  return {x * scale(), y * scale()};
}

ScreenSize WebWindow::outer_size() const {
  gint width = 0;
  gint height = 0;
  gtk_window_get_size(impl_->gtk_window(), &width, &height);
  return {width * scale(), height * scale()};
}

ScreenPoint WebWindow::cursor_position() const {
  GdkDevice* pointer =
      gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(impl_->window)));
  gint x = 0;
  gint y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  return {x * scale(), y * scale()};
}

void WebWindow::toggle_devtools() {
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(impl_->view);
  // An inspector in a window of its own is not attached but still has a web view, so both tests
  // are needed to see that it is open.
  if (webkit_web_inspector_is_attached(inspector) ||
      webkit_web_inspector_get_web_view(inspector) != nullptr) {
    webkit_web_inspector_close(inspector);
  } else {
    webkit_web_inspector_show(inspector);
  }
}

std::optional<GdkWindowEdge> WebWindow::Impl::edge_at(double x, double y) const {
  if (is_maximized()) {
    return std::nullopt;
  }
  const int width = gtk_widget_get_allocated_width(GTK_WIDGET(view));
  const int height = gtk_widget_get_allocated_height(GTK_WIDGET(view));
  const bool left = x < kResizeBand;
  const bool right = x >= width - kResizeBand;
  const bool top = y < kResizeBand;
  const bool bottom = y >= height - kResizeBand;
  // Corners come before sides, because a corner point also satisfies both of its side tests.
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

gboolean WebWindow::Impl::on_button_press(GtkWidget* /*widget*/, GdkEventButton* event,
                                          gpointer self) {
  auto* window = static_cast<WebWindow::Impl*>(self);
  // GTK reports double and triple clicks as separate event types; only a plain left press may
  // start a resize. FALSE passes the event on to the view.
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
  // Keeps the press from the page, which would otherwise also react to a click in the band.
  return TRUE;
}

gboolean WebWindow::Impl::on_motion(GtkWidget* widget, GdkEventMotion* event, gpointer self) {
  auto* window = static_cast<WebWindow::Impl*>(self);
  auto edge = window->edge_at(event->x, event->y);
  if (!edge) {
    return FALSE;  // the page sets its own cursor
  }
  GdkWindow* gdk_window = gtk_widget_get_window(widget);
  // The GdkWindow keeps its own reference to the cursor, so ours can go at the end of the scope.
  // If the theme lacks the name, the null cursor makes the window use its parent's.
  GObjectPtr<GdkCursor> cursor(
      gdk_cursor_new_from_name(gdk_window_get_display(gdk_window), cursor_name(*edge)));
  gdk_window_set_cursor(gdk_window, cursor.get());
  return TRUE;
}

// GTK sends this for moves and resizes alike, so each half is compared with the last values and
// only a real change reaches the page. At scale 2, a move to (100, 50) is sent as x 200, y 100.
gboolean WebWindow::Impl::on_configure(GtkWidget* /*widget*/, GdkEventConfigure* event,
                                       gpointer self) {
  auto* window = static_cast<WebWindow::Impl*>(self);
  const int scale = window->scale();
  if (event->x != window->last_x || event->y != window->last_y) {
    window->last_x = event->x;
    window->last_y = event->y;
    window->send_event("window:moved", {{"x", event->x * scale}, {"y", event->y * scale}});
  }
  if (event->width != window->last_width || event->height != window->last_height) {
    window->last_width = event->width;
    window->last_height = event->height;
    window->send_event("window:resized",
                       {{"width", event->width * scale}, {"height", event->height * scale}});
  }
  // Lets GTK carry on with its own handling of the new geometry.
  return FALSE;
}

gboolean WebWindow::Impl::on_delete(GtkWidget* /*widget*/, GdkEvent* /*event*/, gpointer self) {
  auto* window = static_cast<WebWindow::Impl*>(self);
  if (window->close_intercept) {
    window->send_event("window:close-requested", nullptr);
    // TRUE stops GTK from destroying the window; FALSE below lets it go ahead, which leads to
    // on_destroy.
    return TRUE;
  }
  return FALSE;
}

void WebWindow::Impl::on_destroy(GtkWidget* /*widget*/, gpointer self) {
  auto* window = static_cast<WebWindow::Impl*>(self);
  // Must be set before the shell is told: deleting the window runs destroy(), which would
  // otherwise destroy a widget already being destroyed.
  window->destroyed = true;
  window->shell.window_destroyed(window->label);  // deletes `window`
}

// WebKit emits this when the page's script closes its window. The page has made the decision
// itself, so the intercept is not consulted.
void WebWindow::Impl::on_view_close(WebKitWebView* /*view*/, gpointer self) {
  gtk_widget_destroy(static_cast<WebWindow::Impl*>(self)->window);
}

void WebWindow::Impl::on_load_changed(WebKitWebView* /*view*/, WebKitLoadEvent event,
                                      gpointer self) {
  auto* window = static_cast<WebWindow::Impl*>(self);
  // Commit is the point where a new document takes over from the old one, so the shell hears of
  // first loads, reloads and navigations alike.
  if (event == WEBKIT_LOAD_COMMITTED) {
    window->shell.page_replaced(window->label);
  }
}

namespace {

// Carries one answer to the main loop. The context releases itself, but the reply is not a
// GObject, so deliver_reply drops its reference by hand.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  GObjectPtr<JSCContext> context;
  std::string text;
};

// Takes back ownership of the pointer released by reply_on_main. The string is created in the
// context the call came from, and G_SOURCE_REMOVE makes this run once per queued reply.
gboolean deliver_reply(gpointer data) {
  std::unique_ptr<PendingReply> pending(static_cast<PendingReply*>(data));
  GObjectPtr<JSCValue> value(jsc_value_new_string(pending->context.get(), pending->text.c_str()));
  webkit_script_message_reply_return_value(pending->reply, value.get());
  webkit_script_message_reply_unref(pending->reply);
  return G_SOURCE_REMOVE;
}

// The page's reply, handed back on the main thread whichever thread the command
// ends on. Holds its own references until it is called, which the shell does once.
BridgeReply reply_on_main(WebKitScriptMessageReply* reply, JSCContext* context) {
  webkit_script_message_reply_ref(reply);
  g_object_ref(context);
  // std::function needs a copyable closure, so raw pointers are captured rather than move-only
  // GObjectPtr. The single call hands both references to PendingReply; a second call would release
  // them again.
  return [reply, context](std::string text) {
    auto pending = std::make_unique<PendingReply>(
        PendingReply{reply, GObjectPtr<JSCContext>(context), std::move(text)});
    // Adding a source is allowed from any thread. Default priority puts the reply ahead of GTK's
    // redraws, which run at idle priorities.
    g_idle_add_full(G_PRIORITY_DEFAULT, deliver_reply, pending.release(), nullptr);
  };
}

// Owns what a pending screenshot needs, so closing the window first is harmless.
struct ScreenshotJob {
  GObjectPtr<WebKitWebView> view;
  std::string path;
};

// Owns the job from here on, so both the failure return and the normal end free it and its
// reference to the view.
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
  // Stays a raw pointer because ownership passes on to on_snapshot_ready; freeing it here would
  // leave that callback with a dangling job.
  auto* job = static_cast<ScreenshotJob*>(data);
  WebKitWebView* view = job->view.get();
  webkit_web_view_get_snapshot(view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE,
                               nullptr, on_snapshot_ready, job);
  return G_SOURCE_REMOVE;
}

}  // namespace

// Must be called before the load finishes, since only a later finish event triggers the picture.
void WebWindow::write_screenshot_when_loaded(const std::string& path) {
  impl_->screenshot_path = path;
  g_signal_connect(impl_->view, "load-changed", G_CALLBACK(Impl::on_load_changed_for_screenshot),
                   impl_.get());
}

void WebWindow::Impl::on_load_changed_for_screenshot(WebKitWebView* view, WebKitLoadEvent event,
                                                     gpointer self) {
  if (event != WEBKIT_LOAD_FINISHED) {
    return;
  }
  auto* window = static_cast<WebWindow::Impl*>(self);
  // Limits the screenshot to the first finished load; without this, each reload would write the
  // file again.
  g_signal_handlers_disconnect_by_func(
      view, reinterpret_cast<gpointer>(on_load_changed_for_screenshot), self);
  auto job = std::make_unique<ScreenshotJob>(ScreenshotJob{
      GObjectPtr<WebKitWebView>(WEBKIT_WEB_VIEW(g_object_ref(view))), window->screenshot_path});
  // Let the UI render its first frames before taking the picture.
  g_timeout_add(1500, take_snapshot, job.release());
}

// Hands the page's message to the shell as JSON text, together with the address the view shows. A
// value with no JSON form gives null, which is passed as an empty string, as is a missing address.
gboolean WebWindow::Impl::on_script_call(WebKitUserContentManager* /*manager*/, JSCValue* value,
                                         WebKitScriptMessageReply* reply, gpointer self) {
  auto* window = static_cast<WebWindow::Impl*>(self);
  GCharPtr message(jsc_value_to_json(value, 0));
  const char* uri = webkit_web_view_get_uri(window->view);
  // The reply and the context are only borrowed from the signal, so reply_on_main takes its own
  // references for a command that ends later.
  window->shell.handle_call(window->label, message ? message.get() : "", uri != nullptr ? uri : "",
                            reply_on_main(reply, jsc_value_get_context(value)));
  // Tells WebKit that the message is handled and that the reply may still be to come.
  return TRUE;
}

}  // namespace norb::shell
