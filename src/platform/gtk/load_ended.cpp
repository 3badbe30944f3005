// The window's report that a load of its main frame has ended.
#include "platform/gtk/gtk_app.h"

namespace pellora::platform::gtk {
namespace {

// The engine ends every load with "finished", a failed one too (after "load-failed").
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  const Window& window = *static_cast<Window*>(data);
  if (window.shared->on_load_ended) window.shared->on_load_ended();
}

}  // namespace

void watch_load_ended(Window& window) {
  if (!window.shared->on_load_ended) return;
  g_signal_connect(window.view, "load-changed", G_CALLBACK(on_load_changed), &window);
}

}  // namespace pellora::platform::gtk
