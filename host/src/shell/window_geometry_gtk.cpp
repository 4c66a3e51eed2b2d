/*
 * Answers questions about monitors from GDK and queues work on the GLib main loop. The monitor
 * lookups all pass through one converter, which turns GDK's logical coordinates into the physical
 * pixels that Monitor promises and maps a null monitor to an empty optional.
 */
#include <gtk/gtk.h>

#include <memory>

#include "shell/web_window_gtk.hpp"
#include "shell/window_geometry.hpp"

namespace norb::shell {

namespace {

std::optional<Monitor> monitor_from_gdk(GdkMonitor* monitor) {
  if (monitor == nullptr) {
    return std::nullopt;
  }
  const int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle geometry;
  GdkRectangle work;
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work);
  const char* model = gdk_monitor_get_model(monitor);
  Monitor result;
  // GDK may not know the model, and a std::string must not be assigned from null.
  if (model != nullptr) {
    result.name = model;
  }
  // With scale 2, a monitor GDK reports as 1280 by 800 at x 1280 becomes 2560 by 1600 at x 2560.
  result.position = {geometry.x * scale, geometry.y * scale};
  result.size = {geometry.width * scale, geometry.height * scale};
  result.work_position = {work.x * scale, work.y * scale};
  result.work_size = {work.width * scale, work.height * scale};
  result.scale_factor = scale;
  return result;
}

}  // namespace

std::optional<Monitor> WebWindow::current_monitor() const {
  // A widget has no GdkWindow until it is realized, so there is no monitor to report before that.
  GdkWindow* gdk_window = gtk_widget_get_window(impl().window);
  if (gdk_window == nullptr) {
    return std::nullopt;
  }
  return monitor_from_gdk(
      gdk_display_get_monitor_at_window(gdk_window_get_display(gdk_window), gdk_window));
}

std::optional<Monitor> primary_monitor() {
  return monitor_from_gdk(gdk_display_get_primary_monitor(gdk_display_get_default()));
}

std::vector<Monitor> all_monitors() {
  GdkDisplay* display = gdk_display_get_default();
  std::vector<Monitor> monitors;
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    if (auto monitor = monitor_from_gdk(gdk_display_get_monitor(display, i))) {
      monitors.push_back(*monitor);
    }
  }
  return monitors;
}

void run_later_on_main(std::function<void()> task) {
  // The C callback carries one bare pointer, so the task moves to the heap and release() hands it
  // to the callback, which frees it after its single run. Default priority keeps it from waiting
  // behind redraws, as GLib's usual idle priority would.
  auto owned = std::make_unique<std::function<void()>>(std::move(task));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        std::unique_ptr<std::function<void()>> job(static_cast<std::function<void()>*>(data));
        (*job)();
        return G_SOURCE_REMOVE;
      },
      owned.release(), nullptr);
}

}  // namespace norb::shell
