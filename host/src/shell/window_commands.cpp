#include "shell/window_commands.hpp"

#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "app/identity.hpp"
#include "shell/app_shell.hpp"

namespace norb::shell {

namespace {

using WindowAction = std::function<Result<Json>(WebWindow&, const Json&)>;

Json monitor_json(GdkMonitor* monitor) {
  if (monitor == nullptr) {
    return nullptr;
  }
  const int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle geometry;
  GdkRectangle work;
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work);
  const char* model = gdk_monitor_get_model(monitor);
  return {{"name", model != nullptr ? Json(model) : Json(nullptr)},
          {"position", {{"x", geometry.x * scale}, {"y", geometry.y * scale}}},
          {"size", {{"width", geometry.width * scale}, {"height", geometry.height * scale}}},
          {"workArea",
           {{"position", {{"x", work.x * scale}, {"y", work.y * scale}}},
            {"size", {{"width", work.width * scale}, {"height", work.height * scale}}}}},
          {"scaleFactor", scale}};
}

// Closing or destroying a window from inside its own call must wait until the
// call has returned to the page.
void later_on_window(AppShell& shell, const std::string& label, void (*action)(WebWindow&)) {
  struct Job {
    AppShell* shell;
    std::string label;
    void (*action)(WebWindow&);
  };
  auto job = std::make_unique<Job>(Job{&shell, label, action});
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        std::unique_ptr<Job> owned(static_cast<Job*>(data));
        if (WebWindow* window = owned->shell->find_window(owned->label)) {
          owned->action(*window);
        }
        return G_SOURCE_REMOVE;
      },
      job.release(), nullptr);
}

}  // namespace

void register_window_commands(CommandRegistry& registry, AppShell& shell) {
  auto add = [&](const std::string& name, WindowAction action) {
    registry.add(name, CommandThread::Main,
                 [&shell, action = std::move(action)](const Json& args,
                                                      const CallContext& ctx) -> Result<Json> {
                   auto label = optional_arg<std::string>(args, "label");
                   if (!label) {
                     return label.error();
                   }
                   const std::string target = label.value().value_or(ctx.window_label);
                   WebWindow* window = shell.find_window(target);
                   if (window == nullptr) {
                     return Error{"window not found: " + target};
                   }
                   return action(*window, args);
                 });
  };
  auto simple = [&](const std::string& name, void (*op)(GtkWindow*)) {
    add(name, [op](WebWindow& window, const Json&) -> Result<Json> {
      op(window.gtk_window());
      return Json(nullptr);
    });
  };

  simple("window_minimize", gtk_window_iconify);
  simple("window_unminimize", gtk_window_deiconify);
  simple("window_maximize", gtk_window_maximize);
  simple("window_unmaximize", gtk_window_unmaximize);
  simple("window_show", [](GtkWindow* w) { gtk_widget_show(GTK_WIDGET(w)); });
  simple("window_focus", gtk_window_present);
  add("window_toggle_maximize", [](WebWindow& window, const Json&) -> Result<Json> {
    if (window.is_maximized()) {
      gtk_window_unmaximize(window.gtk_window());
    } else {
      gtk_window_maximize(window.gtk_window());
    }
    return Json(nullptr);
  });
  add("window_close", [&shell](WebWindow& window, const Json&) -> Result<Json> {
    later_on_window(shell, window.label(), [](WebWindow& w) { w.request_close(); });
    return Json(nullptr);
  });
  add("window_destroy", [&shell](WebWindow& window, const Json&) -> Result<Json> {
    later_on_window(shell, window.label(),
                    [](WebWindow& w) { gtk_widget_destroy(GTK_WIDGET(w.gtk_window())); });
    return Json(nullptr);
  });
  add("window_set_close_intercept", [](WebWindow& window, const Json& args) -> Result<Json> {
    auto enabled = required_arg<bool>(args, "enabled");
    if (!enabled) {
      return enabled.error();
    }
    window.set_close_intercept(enabled.value());
    return Json(nullptr);
  });
  add("window_start_dragging", [](WebWindow& window, const Json&) -> Result<Json> {
    window.start_drag();
    return Json(nullptr);
  });
  add("window_is_maximized",
      [](WebWindow& window, const Json&) -> Result<Json> { return Json(window.is_maximized()); });
  add("window_set_position", [](WebWindow& window, const Json& args) -> Result<Json> {
    auto x = required_arg<int>(args, "x");
    auto y = required_arg<int>(args, "y");
    if (!x || !y) {
      return !x ? x.error() : y.error();
    }
    gtk_window_move(window.gtk_window(), x.value(), y.value());
    return Json(nullptr);
  });
  add("window_outer_position", [](WebWindow& window, const Json&) -> Result<Json> {
    gint x = 0;
    gint y = 0;
    gtk_window_get_position(window.gtk_window(), &x, &y);
    return Json{{"x", x * window.scale()}, {"y", y * window.scale()}};
  });
  add("window_outer_size", [](WebWindow& window, const Json&) -> Result<Json> {
    gint width = 0;
    gint height = 0;
    gtk_window_get_size(window.gtk_window(), &width, &height);
    return Json{{"width", width * window.scale()}, {"height", height * window.scale()}};
  });
  add("window_current_monitor", [](WebWindow& window, const Json&) -> Result<Json> {
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window.gtk_window()));
    if (gdk_window == nullptr) {
      return Json(nullptr);
    }
    return monitor_json(
        gdk_display_get_monitor_at_window(gdk_window_get_display(gdk_window), gdk_window));
  });
  add("window_primary_monitor", [](WebWindow&, const Json&) -> Result<Json> {
    return monitor_json(gdk_display_get_primary_monitor(gdk_display_get_default()));
  });
  add("window_available_monitors", [](WebWindow&, const Json&) -> Result<Json> {
    GdkDisplay* display = gdk_display_get_default();
    Json monitors = Json::array();
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
      monitors.push_back(monitor_json(gdk_display_get_monitor(display, i)));
    }
    return monitors;
  });
  add("window_cursor_position", [](WebWindow& window, const Json&) -> Result<Json> {
    GdkDevice* pointer =
        gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
    gint x = 0;
    gint y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    return Json{{"x", x * window.scale()}, {"y", y * window.scale()}};
  });
  add("webview_toggle_devtools", [](WebWindow& window, const Json&) -> Result<Json> {
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(window.view());
    if (webkit_web_inspector_is_attached(inspector) ||
        webkit_web_inspector_get_web_view(inspector) != nullptr) {
      webkit_web_inspector_close(inspector);
    } else {
      webkit_web_inspector_show(inspector);
    }
    return Json(nullptr);
  });

  registry.add("window_list", CommandThread::Main,
               [&shell](const Json&, const CallContext&) -> Result<Json> {
                 return Json(shell.window_labels());
               });
  registry.add("window_create", CommandThread::Main,
               [&shell](const Json& args, const CallContext&) -> Result<Json> {
                 auto label = required_arg<std::string>(args, "label");
                 if (!label) {
                   return label.error();
                 }
                 if (shell.find_window(label.value()) != nullptr) {
                   return Error{"a window labelled " + label.value() + " already exists"};
                 }
                 WindowSpec spec;
                 spec.label = label.value();
                 // Only the app's own page, with a hash naming the window's role.
                 const std::string hash = args.value("hash", "");
                 if (!hash.empty() &&
                     (hash.front() != '#' || hash.find_first_of("\"'<>\\ ") != std::string::npos)) {
                   return Error{"invalid window hash"};
                 }
                 spec.hash = hash;
                 spec.title = args.value("title", std::string(identity::kProductName));
                 spec.width = args.value("width", spec.width);
                 spec.height = args.value("height", spec.height);
                 spec.min_width = args.value("minWidth", spec.min_width);
                 spec.min_height = args.value("minHeight", spec.min_height);
                 if (args.contains("background") && args.at("background").is_string()) {
                   spec.background = args.at("background").get<std::string>();
                 }
                 if (args.contains("x") && args.contains("y") && args.at("x").is_number() &&
                     args.at("y").is_number()) {
                   spec.x = args.at("x").get<int>();
                   spec.y = args.at("y").get<int>();
                 }
                 shell.create_window(spec);
                 return Json(nullptr);
               });
  registry.add("app_version", CommandThread::Main,
               [](const Json&, const CallContext&) -> Result<Json> {
                 return Json(std::string(identity::kVersion));
               });
}

}  // namespace norb::shell
