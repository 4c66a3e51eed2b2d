/*
 * Implements the shell's loop functions on GTK and GLib. GLib sources carry a raw pointer to a
 * heap-held callback, and the cancel closure inside the returned LoopWatch owns that callback, so
 * it lives as long as a source can call it.
 */
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>

#include <memory>
#include <string>
#include <vector>

#include "shell/shell_loop.hpp"

namespace norb::shell {

namespace {

using Callback = std::function<void()>;

gboolean on_input(gint /*fd*/, GIOCondition /*condition*/, gpointer callback) {
  (*static_cast<Callback*>(callback))();
  // Keeps the source installed, so its id stays valid for the g_source_remove in watch_of.
  return G_SOURCE_CONTINUE;
}

gboolean on_signal(gpointer callback) {
  (*static_cast<Callback*>(callback))();
  return G_SOURCE_CONTINUE;
}

// The sources go first, then the callback they call.
LoopWatch watch_of(std::vector<guint> sources, std::shared_ptr<Callback> callback) {
  return LoopWatch([sources = std::move(sources), callback = std::move(callback)] {
    for (guint source : sources) {
      g_source_remove(source);
    }
  });
}

}  // namespace

void start_toolkit(int& argc, char**& argv, std::string_view program_name,
                   std::string_view display_name) {
  gtk_init(&argc, &argv);
  // A string_view need not end in a null character, so a std::string is made for the C call.
  g_set_prgname(std::string(program_name).c_str());
  g_set_application_name(std::string(display_name).c_str());
}

LoopWatch watch_handle(std::intptr_t handle, std::function<void()> on_ready) {
  auto callback = std::make_shared<Callback>(std::move(on_ready));
  const guint source = g_unix_fd_add(static_cast<gint>(handle), G_IO_IN, on_input, callback.get());
  return watch_of({source}, std::move(callback));
}

LoopWatch on_quit_request(std::function<void()> on_request) {
  auto callback = std::make_shared<Callback>(std::move(on_request));
  std::vector<guint> sources;
  // The three signals share one callback, and a repeated signal calls it again.
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    sources.push_back(g_unix_signal_add(signal_number, on_signal, callback.get()));
  }
  return watch_of(std::move(sources), std::move(callback));
}

}  // namespace norb::shell
