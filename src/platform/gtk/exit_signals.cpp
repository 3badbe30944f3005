// The session's way of ending the program: at logout or shutdown the session manager sends
// SIGTERM (a closed terminal SIGHUP, Ctrl+C SIGINT). Each runs the exit sequence that Quit runs,
// so the window's place is saved and a waiting update is installed. GLib turns the signal into a
// source on the main loop: the sequence runs there, never inside a signal handler.
#include <glib-unix.h>

#include <csignal>

#include "platform/gtk/gtk_app.h"

namespace pellora::platform::gtk {

void watch_exit_signals(App& app) {
  for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
    g_unix_signal_add(
        signal,
        [](gpointer data) -> gboolean {
          core::request_exit(*static_cast<App*>(data), 0);
          // Once removed, the signal has its default effect again: a second Ctrl+C ends a
          // program whose exit hangs.
          return G_SOURCE_REMOVE;
        },
        &app);
  }
}

}  // namespace pellora::platform::gtk
