// A server that answers the page's address with an error status and no body (an overloaded
// back end's bare 502, a crashed application's empty 500) leaves the engine nothing to draw: the
// window would stay blank. Such an answer shows the error page naming the status; a page the
// server sends with its error status is the server's word and is shown as sent.
#include <cstdint>
#include <string>

#include "platform/gtk/gtk_app.h"

namespace pellora::platform::gtk {
namespace {

constexpr guint kFirstErrorStatus = 400;
constexpr guint kLastErrorStatus = 599;

struct StatusCheck {
  App* app;
  Ref<WebKitWebView> view;
  std::string address;
  guint status;
  std::uint64_t load_step;  // of the finished load; any later step means another page is under way
};

void on_body_read(GObject* resource, GAsyncResult* result, gpointer data) {
  auto* check = static_cast<StatusCheck*>(data);
  gsize length = 0;
  g_autoptr(GError) error = nullptr;
  g_autofree guchar* body =
      webkit_web_resource_get_data_finish(WEBKIT_WEB_RESOURCE(resource), result, &length, &error);
  Window* window = find_window(*check->app, check->view.get());
  // The engine hands an empty body over as one NUL byte. A body that cannot be read is the
  // engine's to show, as it is for any page.
  const bool empty = length == 0 || (length == 1 && body[0] == '\0');
  if (window && !error && empty && window->recovery.load_step == check->load_step &&
      window->recovery.error_page_for.empty()) {
    show_error_page(*check->app, *window, check->address, LoadFailure::HttpStatus, check->status);
  }
  delete check;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  auto& window = *static_cast<Window*>(data);
  // The error page's own load, and the pages of pop-ups, are left as they are.
  if (!window.recovery.error_page_for.empty() || !shows_error_pages(window)) return;
  WebKitWebResource* resource = webkit_web_view_get_main_resource(view);
  WebKitURIResponse* response = resource ? webkit_web_resource_get_response(resource) : nullptr;
  if (!response) return;
  const guint status = webkit_uri_response_get_status_code(response);
  if (status < kFirstErrorStatus || status > kLastErrorStatus) return;
  const char* uri = webkit_web_resource_get_uri(resource);
  if (!uri || !(g_str_has_prefix(uri, "https:") || g_str_has_prefix(uri, "http:"))) return;
  webkit_web_resource_get_data(resource, nullptr, on_body_read,
                               new StatusCheck{window.app, Ref<WebKitWebView>::share(view), uri,
                                               status, window.recovery.load_step});
}

}  // namespace

void watch_error_statuses(Window& window) {
  // After the load-step counter (slow_response.cpp) has counted this step.
  g_signal_connect_after(window.view, "load-changed", G_CALLBACK(on_load_changed), &window);
}

}  // namespace pellora::platform::gtk
