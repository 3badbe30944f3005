// Our own page in place of an address a window cannot load: the engine's own answer is one raw
// line of text that never retries. The page comes from the local content (web-shell/error.html)
// and names the host and the reason; a network failure is retried when the network comes back, a
// time-out also after a while (slow_response.cpp).
#include <optional>
#include <string>

#include "base/log.h"
#include "platform/gtk/gtk_app.h"

namespace pellora::platform::gtk {
namespace {

constexpr char kErrorPagePath[] = "/error.html";

const char* reason_word(LoadFailure failure) {
  switch (failure) {
    case LoadFailure::Offline:
      return "offline";
    case LoadFailure::NameNotResolved:
      return "dns";
    case LoadFailure::Refused:
      return "refused";
    case LoadFailure::TimedOut:
      return "timeout";
    case LoadFailure::Tls:
      return "tls";
    case LoadFailure::Crashed:
      return "crash";
    case LoadFailure::HttpStatus:
      return "status";
    case LoadFailure::Other:
      return "other";
  }
  return "other";
}

// What went wrong, in the terms the page explains; nothing for failures that are no failure of
// the address (a load the user or a newer load stopped, a response that became a download, a
// navigation the policy refused): those keep whatever the window showed.
std::optional<LoadFailure> failure_of(const GError* error) {
  if (!error) return std::nullopt;
  if (error->domain == G_RESOLVER_ERROR) return LoadFailure::NameNotResolved;
  if (error->domain == G_TLS_ERROR) return LoadFailure::Tls;
  if (error->domain == G_IO_ERROR) {
    switch (error->code) {
      // The engine reports a load that the user or a newer load stopped as its own cancellation
      // (below); the network stack's cancellation is its giving up on a connection that said
      // nothing (a host that takes the connection and never answers the handshake).
      case G_IO_ERROR_CANCELLED:
        return LoadFailure::TimedOut;
      case G_IO_ERROR_CONNECTION_REFUSED:
        return LoadFailure::Refused;
      case G_IO_ERROR_TIMED_OUT:
        return LoadFailure::TimedOut;
      case G_IO_ERROR_NETWORK_UNREACHABLE:
      case G_IO_ERROR_HOST_UNREACHABLE:
        return LoadFailure::Offline;
      case G_IO_ERROR_HOST_NOT_FOUND:
        return LoadFailure::NameNotResolved;
      default:
        return LoadFailure::Other;
    }
  }
  if (error->domain == WEBKIT_NETWORK_ERROR) {
    if (error->code == WEBKIT_NETWORK_ERROR_CANCELLED) return std::nullopt;
    return LoadFailure::Other;
  }
  // Policy, plug-in, download and media errors say nothing about the address being reachable.
  return std::nullopt;
}

std::string escaped(const std::string& value) {
  g_autofree gchar* text = g_uri_escape_string(value.c_str(), nullptr, FALSE);
  return text;
}

std::string host_of(const std::string& address) {
  g_autoptr(GUri) parsed = g_uri_parse(address.c_str(), G_URI_FLAGS_NONE, nullptr);
  return parsed && g_uri_get_host(parsed) ? g_uri_get_host(parsed) : address;
}

bool is_network_failure(LoadFailure failure) {
  return failure == LoadFailure::Offline || failure == LoadFailure::NameNotResolved ||
         failure == LoadFailure::TimedOut || failure == LoadFailure::Refused;
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError* error,
                        gpointer data) {
  auto* window = static_cast<Window*>(data);
  if (!shows_error_pages(*window) || !failing_uri) return FALSE;
  const std::optional<LoadFailure> failure = failure_of(error);
  if (!failure) return FALSE;
  return show_error_page(*window->app, *window, failing_uri, *failure) ? TRUE : FALSE;
}

// The engine asks whether to go on with a certificate it cannot trust; the answer is always no,
// and the page offers no way around it.
gboolean on_tls_errors(WebKitWebView*, gchar* failing_uri, GTlsCertificate*, GTlsCertificateFlags,
                       gpointer data) {
  auto* window = static_cast<Window*>(data);
  if (!shows_error_pages(*window) || !failing_uri) return FALSE;
  return show_error_page(*window->app, *window, failing_uri, LoadFailure::Tls) ? TRUE : FALSE;
}

// Any load other than the error page's own replaces the error page.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_STARTED) return;
  auto* window = static_cast<Window*>(data);
  PageRecovery& recovery = window->recovery;
  if (recovery.error_page_starting) {
    recovery.error_page_starting = false;
    return;
  }
  recovery.error_page_for.clear();
  recovery.retry_when_online = false;
}

// GLib's monitor follows the system's routes (netlink) or the desktop's network service; a
// change that leaves the network available is the moment to try again.
void on_network_changed(GNetworkMonitor*, gboolean available, gpointer data) {
  if (!available) return;
  App& app = *static_cast<App*>(data);
  for (gtk::Window* window : gtk::live_windows(app)) {
    PageRecovery& recovery = window->recovery;
    if (recovery.error_page_for.empty() || !recovery.retry_when_online) continue;
    const std::string address = recovery.error_page_for;
    log_message("the network is back; loading " + address + " again");
    webkit_web_view_load_uri(window->view, address.c_str());
  }
}

void watch_network(App& app) {
  static bool watching = false;  // one application per process
  if (watching) return;
  watching = true;
  g_signal_connect(g_network_monitor_get_default(), "network-changed",
                   G_CALLBACK(on_network_changed), &app);
}

}  // namespace

// Only windows the shell opened itself get the page: a pop-up belongs to the page that asked for
// it, and its flows (a sign-in that ends on an address that never resolves) are its own.
bool shows_error_pages(const Window& window) { return window.opener_label.empty(); }

bool show_error_page(App& app, Window& window, const std::string& address, LoadFailure failure,
                     unsigned http_status) {
  if (!app.local_content) return false;
  Result<std::string> page = read_local_asset(*app.local_content, kErrorPagePath);
  if (!page) return false;
  std::string reason = reason_word(failure);
  if (failure == LoadFailure::HttpStatus) reason += " " + std::to_string(http_status);
  log_message(address + " could not be shown (" + reason + "); showing the error page");
  // The page is given the failing address as the one it stands in for, so the engine keeps the
  // history entry of that address; its own document lives on the local-content origin, which no
  // remote page can reach.
  std::string base = local_address(kErrorPagePath) + "?address=" + escaped(address) +
                     "&host=" + escaped(host_of(address)) + "&reason=" + reason_word(failure);
  if (failure == LoadFailure::HttpStatus) base += "&status=" + std::to_string(http_status);
  window.recovery.error_page_for = address;
  window.recovery.error_page_starting = true;
  window.recovery.retry_when_online = is_network_failure(failure);
  ++window.recovery.error_pages_shown;
  webkit_web_view_load_alternate_html(window.view, page->c_str(), address.c_str(), base.c_str());
  if (failure == LoadFailure::TimedOut) retry_after_time_out(window, address);
  return true;
}

void watch_load_failures(App& app, Window& window) {
  g_signal_connect(window.view, "load-failed", G_CALLBACK(on_load_failed), &window);
  g_signal_connect(window.view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_errors), &window);
  g_signal_connect(window.view, "load-changed", G_CALLBACK(on_load_changed), &window);
  watch_response_time(window);
  watch_error_statuses(window);
  watch_network(app);
}

}  // namespace pellora::platform::gtk
