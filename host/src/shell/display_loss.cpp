// Xlib's macros (Status, None, ...) clash with the host's names, so this file
// includes nothing else of the host.
#include "shell/display_loss.hpp"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <unistd.h>

#include <cstdio>

namespace norb::shell {
namespace {

// Losing the X display ends the process from inside Xlib, past every exit hook:
// the toolkit's own handler exits at once. Returning from this one instead lets
// Xlib call the display's exit handler below.
int continue_to_exit_handler(Display* /*display*/) { return 0; }

void exit_after_display_loss(Display* /*display*/, void* on_loss) {
  std::fputs("[shell] lost the connection to the display \u2014 stopping the engine\n", stderr);
  (*static_cast<std::function<void()>*>(on_loss))();
  ::_exit(1);
}

}  // namespace

void on_display_loss(std::function<void()>& on_loss) {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) {
    return;  // elsewhere the Engine's watcher ends it once the host has gone
  }
  XSetIOErrorHandler(continue_to_exit_handler);
  XSetIOErrorExitHandler(gdk_x11_display_get_xdisplay(display), exit_after_display_loss, &on_loss);
}

}  // namespace norb::shell
