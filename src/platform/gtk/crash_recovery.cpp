// A window whose web process ends abnormally keeps its last frame on screen but is dead: clicks
// and scripts go nowhere. It reloads its address once; a second crash within a minute shows the
// error page instead, so a page that crashes its process on every load does not loop.
#include <cstdint>
#include <string>

#include "base/log.h"
#include "platform/gtk/gtk_app.h"

namespace pellora::platform::gtk {
namespace {

constexpr std::int64_t kCrashWindowUs = 60 * G_USEC_PER_SEC;

const char* reason_text(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "exceeded its memory limit";
    default:
      return "ended";
  }
}

// The address the window showed: the one its error page stood in for, else the committed one.
std::string last_address(const Window& window) {
  if (!window.recovery.error_page_for.empty()) return window.recovery.error_page_for;
  if (!window.committed_uri.empty()) return window.committed_uri;
  const char* uri = webkit_web_view_get_uri(window.view);
  return uri ? uri : "";
}

void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* window = static_cast<Window*>(data);
  // The program itself ends processes only as views go away: nothing to recover then.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  App& app = *window->app;
  PageRecovery& recovery = window->recovery;
  recovery.web_process_gone = true;
  const std::string address = last_address(*window);
  const std::int64_t now = g_get_monotonic_time();
  const bool again =
      recovery.last_crash_time != 0 && now - recovery.last_crash_time < kCrashWindowUs;
  recovery.last_crash_time = now;
  if (again && !address.empty()) {
    log_message("the web process of window \"" + window->shared->label + "\" " +
                reason_text(reason) + " again within a minute");
    if (show_error_page(app, *window, address, LoadFailure::Crashed)) return;
  }
  log_message("the web process of window \"" + window->shared->label + "\" " +
              reason_text(reason) + "; reloading " + address);
  // The engine is still unwinding the dead process when it reports the end; the reload waits for
  // the event loop. The idle holds the view, not our record, which may be gone by then.
  run_when_idle(G_PRIORITY_DEFAULT_IDLE, [&app, view = window->view] {
    Window* shown = find_window(app, view);
    if (shown && shown->recovery.web_process_gone) webkit_web_view_reload(shown->view);
  });
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_STARTED) static_cast<Window*>(data)->recovery.web_process_gone = false;
}

}  // namespace

void watch_web_process(App&, Window& window) {
  g_signal_connect(window.view, "web-process-terminated", G_CALLBACK(on_terminated), &window);
  g_signal_connect(window.view, "load-changed", G_CALLBACK(on_load_changed), &window);
}

bool reload_if_no_live_page(Window& window) {
  if (!window.recovery.error_page_for.empty()) {
    webkit_web_view_load_uri(window.view, window.recovery.error_page_for.c_str());
    return true;
  }
  if (window.recovery.web_process_gone) {
    webkit_web_view_reload(window.view);
    return true;
  }
  return false;
}

}  // namespace pellora::platform::gtk
