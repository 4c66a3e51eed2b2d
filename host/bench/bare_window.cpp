// A bare WebKitGTK window on a blank page: the baseline for start-up time and
// memory. It prints "first-script" when the page's first script runs and "first-paint" at its
// first contentful paint (a line of text), the markers the program prints under
// NORB_BENCH_MARKERS=1.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <memory>

namespace {

void on_script_message(WebKitUserContentManager* /*manager*/, WebKitJavascriptResult* result,
                       gpointer /*data*/) {
  const std::unique_ptr<gchar, decltype(&g_free)> text(
      jsc_value_to_string(webkit_javascript_result_get_js_value(result)), &g_free);
  std::fprintf(stderr, "%s\n", text.get());
  std::fflush(stderr);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(manager, "bench");
  g_signal_connect(manager, "script-message-received::bench", G_CALLBACK(on_script_message),
                   nullptr);
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(manager);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_html(
      WEBKIT_WEB_VIEW(view),
      "<!doctype html><p>NORB</p><script>"
      "var mark=function(n){window.webkit.messageHandlers.bench.postMessage(n);};"
      "mark('first-script');"
      "new PerformanceObserver(function(l,o){"
      "if(l.getEntriesByName('first-contentful-paint').length){o.disconnect();"
      "mark('first-paint');}}).observe({type:'paint',buffered:true});</script>",
      "about:blank");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
