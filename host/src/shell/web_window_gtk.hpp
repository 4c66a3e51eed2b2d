/*
 * Holds the GTK state behind a WebWindow: the top-level widget, the WebKit view inside it, and the
 * flags and last geometry kept beside them. The static functions have the shape of GTK and WebKit
 * signal handlers, which are C callbacks and so get their object through a `gpointer`. Shell code
 * opens windows with open_web_window and reaches the toolkit pointers through the inline accessors
 * at the end.
 */
#pragma once

// The GTK shell's side of a WebWindow: only GTK shell files include this.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>

#include "shell/web_window.hpp"

namespace norb::shell {

class AppShell;

// The GTK window owns its widgets and is destroyed by GTK.
struct WebWindow::Impl {
  Impl(AppShell& shell, const WindowSpec& spec, WebKitWebContext* context,
       const std::string& start_script, const std::string& url, const ViewOptions& options);
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  Impl(Impl&&) = delete;
  Impl& operator=(Impl&&) = delete;
  ~Impl() = default;

  // The cast adds no reference, so the caller must not unref the result.
  [[nodiscard]] GtkWindow* gtk_window() const { return GTK_WINDOW(window); }
  void run_script(const std::string& script);
  void send_event(const std::string& event, const Json& payload);
  void destroy();
  [[nodiscard]] bool is_maximized() const;
  [[nodiscard]] int scale() const;
  [[nodiscard]] std::optional<GdkWindowEdge> edge_at(double x, double y) const;

  // In GTK, returning TRUE from a delete-event handler keeps the window open; FALSE lets the
  // default handler destroy it.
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

  // Held by reference, so the shell must outlive each Impl.
  AppShell& shell;
  std::string label;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  std::string screenshot_path;
  bool close_intercept = false;
  bool destroyed = false;
  // No width or height can be -1, but a position can be, on a desktop with a monitor left of or
  // above the origin.
  int last_x = -1;
  int last_y = -1;
  int last_width = -1;
  int last_height = -1;
};

std::unique_ptr<WebWindow> open_web_window(AppShell& shell, const WindowSpec& spec,
                                           WebKitWebContext* context,
                                           const std::string& start_script, const std::string& url,
                                           const ViewOptions& options);

inline GtkWindow* gtk_window_of(const WebWindow& window) { return window.impl().gtk_window(); }
inline WebKitWebView* web_view_of(const WebWindow& window) { return window.impl().view; }

}  // namespace norb::shell
