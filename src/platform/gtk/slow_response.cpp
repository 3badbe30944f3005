// A host that takes the connection and then says nothing would leave the window blank for as long
// as the network stack keeps the connection open (minutes). A load into a window that shows no
// page of its own (its first, one from the error page or after a crash) whose response has not
// begun within a bounded wait ends in the error page instead, and the page loads the address again
// by itself, waiting longer after each time-out in a row, as well as when the network comes back.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>

#include "base/log.h"
#include "platform/gtk/gtk_app.h"

namespace pellora::platform::gtk {
namespace {

// Twice what the network stack itself allows a silent TLS handshake, and far beyond what the
// application's host takes to begin a response over a slow mobile or satellite link; a host
// silent this long is not going to answer this request.
constexpr guint kResponseWaitSeconds = 20;
// The first retry after a time-out, doubled with each further time-out in a row, up to the last.
constexpr guint kFirstRetrySeconds = 10;
constexpr guint kLongestRetrySeconds = 5 * 60;

// Runs `task` on the window of `view` after `seconds`, if the window is still there then. The
// timer holds the view, not our record, which may be gone by then.
void after(guint seconds, App& app, WebKitWebView* view, std::function<void(Window&)> task) {
  struct Pending {
    App* app;
    Ref<WebKitWebView> view;
    std::function<void(Window&)> task;
  };
  g_timeout_add_seconds_full(
      G_PRIORITY_DEFAULT, seconds,
      [](gpointer data) {
        auto* pending = static_cast<Pending*>(data);
        if (Window* window = find_window(*pending->app, pending->view.get())) {
          pending->task(*window);
        }
        return G_SOURCE_REMOVE;
      },
      new Pending{&app, Ref<WebKitWebView>::share(view), std::move(task)},
      [](gpointer data) { delete static_cast<Pending*>(data); });
}

// `requested` is the address the load asked for when the wait began: the view may name no address
// at all while the first load of a window is under way.
void time_out(Window& window, const std::string& requested) {
  if (!webkit_web_view_is_loading(window.view)) return;
  const char* uri = webkit_web_view_get_uri(window.view);
  const std::string address = uri && *uri ? uri : requested;
  if (address.empty()) return;
  webkit_web_view_stop_loading(window.view);
  show_error_page(*window.app, window, address, LoadFailure::TimedOut);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto& window = *static_cast<Window*>(data);
  PageRecovery& recovery = window.recovery;
  const std::uint64_t step = ++recovery.load_step;
  if (event == WEBKIT_LOAD_COMMITTED) {
    recovery.page_shows = recovery.error_page_for.empty();
    if (recovery.page_shows) recovery.time_outs_in_a_row = 0;
  }
  // Only a load that would leave the window blank is bounded: while a page of the window's own
  // still shows, it stays usable during the wait, and a slow answer (an export the server takes a
  // minute to make) is still taken when it comes.
  // (The crash record's own handler, connected after this one, forgets the crash at the start.)
  if (event == WEBKIT_LOAD_STARTED) {
    recovery.response_wait_bounded =
        shows_error_pages(window) && (!recovery.page_shows || recovery.web_process_gone);
  }
  // The wait starts again with every request of the load: a redirect is an answer.
  if (event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_REDIRECTED) return;
  if (!recovery.response_wait_bounded) return;
  const char* uri = webkit_web_view_get_uri(window.view);
  after(kResponseWaitSeconds, *window.app, window.view,
        [step, requested = std::string(uri ? uri : "")](Window& shown) {
          if (shown.recovery.load_step == step) time_out(shown, requested);
        });
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer data) {
  ++static_cast<Window*>(data)->recovery.load_step;
  return FALSE;
}

}  // namespace

void watch_response_time(Window& window) {
  g_signal_connect(window.view, "load-changed", G_CALLBACK(on_load_changed), &window);
  g_signal_connect(window.view, "load-failed", G_CALLBACK(on_load_failed), &window);
}

void retry_after_time_out(Window& window, const std::string& address) {
  PageRecovery& recovery = window.recovery;
  const int doublings = std::min(recovery.time_outs_in_a_row++, 5);
  const guint wait = std::min(kFirstRetrySeconds << doublings, kLongestRetrySeconds);
  const std::uint64_t shown = recovery.error_pages_shown;
  after(wait, *window.app, window.view, [address, shown](Window& waiting) {
    // The same error page still stands in for the address: nothing else was loaded since.
    const PageRecovery& now = waiting.recovery;
    if (now.error_pages_shown != shown || now.error_page_for != address) return;
    log_message("loading " + address + " again after a time-out");
    webkit_web_view_load_uri(waiting.view, address.c_str());
  });
}

}  // namespace pellora::platform::gtk
