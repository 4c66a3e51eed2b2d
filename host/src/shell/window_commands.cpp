/*
 * Binds command names the pages call to operations on WebWindow and AppShell. Commands about a
 * window go through the local `add`, which finds the target window before the action runs and
 * turns an unknown label into an error. Listing, creating and the version query are registered
 * directly, as they need no existing window. All of them run on the main thread, and closing or
 * destroying is put off until the call has returned.
 */
#include "shell/window_commands.hpp"

#include <memory>
#include <string>

#include "app/identity.hpp"
#include "shell/app_shell.hpp"

namespace norb::shell {

namespace {

using WindowAction = std::function<Result<Json>(WebWindow&, const Json&)>;

Json point_json(ScreenPoint point) { return {{"x", point.x}, {"y", point.y}}; }

Json size_json(ScreenSize size) { return {{"width", size.width}, {"height", size.height}}; }

// A missing monitor becomes JSON null rather than an error, so a page can tell "no monitor" from a
// failed call.
Json monitor_json(const std::optional<Monitor>& monitor) {
  if (!monitor) {
    return nullptr;
  }
  return {
      {"name", monitor->name ? Json(*monitor->name) : Json(nullptr)},
      {"position", point_json(monitor->position)},
      {"size", size_json(monitor->size)},
      {"workArea",
       {{"position", point_json(monitor->work_position)}, {"size", size_json(monitor->work_size)}}},
      {"scaleFactor", monitor->scale_factor}};
}

// Closing or destroying a window from inside its own call must wait until the
// call has returned to the page.
void later_on_window(AppShell& shell, const std::string& label, void (*action)(WebWindow&)) {
  // The label is captured instead of a window pointer because the window may be gone by the time
  // the task runs. It is looked up again then, and if nothing is found the task does nothing.
  // `shell` is captured by reference and must still exist at that point.
  run_later_on_main([&shell, label, action] {
    if (WebWindow* window = shell.find_window(label)) {
      action(*window);
    }
  });
}

}  // namespace

void register_window_commands(CommandRegistry& registry, AppShell& shell) {
  // Wraps an action so that it receives a window already looked up. The stored handler outlives
  // this function, so it owns the moved action and keeps a reference only to `shell`, which must
  // outlive the registry's use of it.
  auto add = [&](const std::string& name, WindowAction action) {
    registry.add(name, CommandThread::Main,
                 [&shell, action = std::move(action)](const Json& args,
                                                      const CallContext& ctx) -> Result<Json> {
                   auto label = optional_arg<std::string>(args, "label");
                   if (!label) {
                     return label.error();
                   }
                   // Without a `label` the command acts on the window that made the call. A call
                   // from "main" with label "versions" acts on "versions"; with no label it acts
                   // on "main".
                   const std::string target = label.value().value_or(ctx.window_label);
                   WebWindow* window = shell.find_window(target);
                   if (window == nullptr) {
                     return Error{"window not found: " + target};
                   }
                   return action(*window, args);
                 });
  };
  // For operations with no arguments and no result. `op` is captured by value because the handler
  // runs long after this parameter has gone out of scope.
  auto simple = [&](const std::string& name, void (WebWindow::*op)()) {
    add(name, [op](WebWindow& window, const Json&) -> Result<Json> {
      (window.*op)();
      return Json(nullptr);
    });
  };

  simple("window_minimize", &WebWindow::minimize);
  simple("window_unminimize", &WebWindow::unminimize);
  simple("window_maximize", &WebWindow::maximize);
  simple("window_unmaximize", &WebWindow::unmaximize);
  simple("window_show", &WebWindow::show);
  simple("window_focus", &WebWindow::focus);
  simple("webview_toggle_devtools", &WebWindow::toggle_devtools);
  // The direction is chosen from the window's state at the time of the call, so the page need not
  // track it.
  add("window_toggle_maximize", [](WebWindow& window, const Json&) -> Result<Json> {
    if (window.is_maximized()) {
      window.unmaximize();
    } else {
      window.maximize();
    }
    return Json(nullptr);
  });
  // The null reply means the close was scheduled, not that the window is gone: request_close may
  // still hand the decision to a page that intercepts closing. The lambda passed on captures
  // nothing, as it must convert to a plain function pointer.
  add("window_close", [&shell](WebWindow& window, const Json&) -> Result<Json> {
    later_on_window(shell, window.label(), [](WebWindow& w) { w.request_close(); });
    return Json(nullptr);
  });
  // Deferred like window_close, but the page gets no chance to keep the window open.
  add("window_destroy", [&shell](WebWindow& window, const Json&) -> Result<Json> {
    later_on_window(shell, window.label(), [](WebWindow& w) { w.close_without_asking(); });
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
  // Takes logical pixels, while window_outer_position answers in physical ones. At scale factor 2,
  // a position read as 200 has to be sent back as 100 to leave the window in place.
  add("window_set_position", [](WebWindow& window, const Json& args) -> Result<Json> {
    auto x = required_arg<int>(args, "x");
    auto y = required_arg<int>(args, "y");
    if (!x || !y) {
      // When both are bad, only the error for x is reported.
      return !x ? x.error() : y.error();
    }
    window.move_to({x.value(), y.value()});
    return Json(nullptr);
  });
  add("window_outer_position", [](WebWindow& window, const Json&) -> Result<Json> {
    return point_json(window.outer_position());
  });
  add("window_outer_size", [](WebWindow& window, const Json&) -> Result<Json> {
    return size_json(window.outer_size());
  });
  add("window_current_monitor", [](WebWindow& window, const Json&) -> Result<Json> {
    return monitor_json(window.current_monitor());
  });
  // The window is not used here, yet `add` still looks it up, so an unknown label fails this
  // command too.
  add("window_primary_monitor",
      [](WebWindow&, const Json&) -> Result<Json> { return monitor_json(primary_monitor()); });
  add("window_available_monitors", [](WebWindow&, const Json&) -> Result<Json> {
    Json monitors = Json::array();
    for (const auto& monitor : all_monitors()) {
      monitors.push_back(monitor_json(monitor));
    }
    return monitors;
  });
  add("window_cursor_position", [](WebWindow& window, const Json&) -> Result<Json> {
    return point_json(window.cursor_position());
  });

  registry.add("window_list", CommandThread::Main,
               [&shell](const Json&, const CallContext&) -> Result<Json> {
                 return Json(shell.window_labels());
               });
  // Registered without `add` because `label` names a window that must not exist yet, which `add`
  // would reject as not found.
  registry.add("window_create", CommandThread::Main,
               [&shell](const Json& args, const CallContext&) -> Result<Json> {
                 auto label = required_arg<std::string>(args, "label");
                 if (!label) {
                   return label.error();
                 }
                 // Labels are the keys for find_window, so a second window with the same one could
                 // not be addressed separately.
                 if (shell.find_window(label.value()) != nullptr) {
                   return Error{"a window labelled " + label.value() + " already exists"};
                 }
                 WindowSpec spec;
                 spec.label = label.value();
                 // Only the app's own page, with a hash naming the window's role.
                 const std::string hash = args.value("hash", "");
                 // An empty hash is accepted and is tested first, since front() needs at least one
                 // character. "#versions" passes; "versions" fails for lack of the leading #, and
                 // "#a b" fails because of the space.
                 if (!hash.empty() &&
                     (hash.front() != '#' || hash.find_first_of("\"'<>\\ ") != std::string::npos)) {
                   return Error{"invalid window hash"};
                 }
                 spec.hash = hash;
                 spec.title = args.value("title", std::string(identity::kProductName));
                 // The spec's own defaults serve as fallbacks: a call giving only width 1000
                 // yields a 1000 by 800 window.
                 spec.width = args.value("width", spec.width);
                 spec.height = args.value("height", spec.height);
                 spec.min_width = args.value("minWidth", spec.min_width);
                 spec.min_height = args.value("minHeight", spec.min_height);
                 // A background that is not a string is ignored and leaves the field unset; the
                 // window is still created.
                 if (args.contains("background") && args.at("background").is_string()) {
                   spec.background = args.at("background").get<std::string>();
                 }
                 // The position is taken only as a pair. With x alone, or with a y that is not a
                 // number, both stay unset.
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
