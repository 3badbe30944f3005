// The script bridge's transport on WebKitGTK. Pages call native code with fetch() POSTs to the
// bridge scheme; the caller's origin comes from the engine-set Origin header and its window from
// the web view that made the request, never from anything the page sends. What a call means is
// decided by the neutral bridge (platform/bridge/bridge.h).
#include <memory>
#include <string>
#include <utility>

#include "platform/bridge/bridge.h"
#include "platform/gtk/gtk_app.h"

namespace pellora::platform {
namespace gtk {
namespace {

void respond(WebKitURISchemeRequest* request, core::CallResponse answer) {
  if (answer.refused) {
    g_autoptr(GError) error =
        g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, answer.body.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    return;
  }
  auto* owner = new std::string(std::move(answer.body));
  g_autoptr(GBytes) bytes = g_bytes_new_with_free_func(
      owner->data(), owner->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owner);
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
  g_autoptr(WebKitURISchemeResponse) response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, answer.status, answer.reason.c_str());
  webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : answer.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
}

Result<std::string> read_body(WebKitURISchemeRequest* request) {
  g_autoptr(GInputStream) stream = webkit_uri_scheme_request_get_http_body(request);
  if (!stream) return fail("the call carries no body");
  return core::read_call_body([&](char* into, std::size_t size) -> Result<std::size_t> {
    g_autoptr(GError) error = nullptr;
    const gssize n = g_input_stream_read(stream, into, size, nullptr, &error);
    if (n < 0) return fail(error ? error->message : "read failed");
    return static_cast<std::size_t>(n);
  });
}

struct ListenerWatch {
  App* app;
  std::string label;
};

// A web view's listeners go when it commits a new document or goes away: the next document has
// not asked for them. Connected once per view, on its first call.
void watch_listeners(App& app, Window& window) {
  if (window.listeners_watched) return;
  window.listeners_watched = true;
  WebKitWebView* view = window.view;
  auto* watch = new ListenerWatch{&app, window.shared->label};
  g_signal_connect(view, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent load_event, gpointer data) {
                     if (load_event != WEBKIT_LOAD_COMMITTED) return;
                     auto* w = static_cast<ListenerWatch*>(data);
                     core::forget_listeners(*w->app, w->label);
                   }),
                   watch);
  g_object_weak_ref(
      G_OBJECT(view),
      [](gpointer data, GObject*) {
        auto* w = static_cast<ListenerWatch*>(data);
        core::forget_listeners(*w->app, w->label);
        delete w;
      },
      watch);
}

void on_bridge_request(WebKitURISchemeRequest* request, gpointer data) {
  App& app = *static_cast<App*>(data);
  core::CallRequest call;
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  if (const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr) {
    call.origin = origin;
  }
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  call.method = method ? method : "";
  const char* path = webkit_uri_scheme_request_get_path(request);
  call.path = path ? path : "";
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  Window* window = view ? find_window(app, view) : nullptr;
  if (window) watch_listeners(app, *window);
  // The body may be read and the answer given after this handler returns: each keeps the request.
  const auto held = Ref<WebKitURISchemeRequest>::share(request);
  call.read_body = [held] { return read_body(held); };
  core::receive_call(app, window ? window->shared : nullptr, std::move(call),
                     [held](core::CallResponse answer) { respond(held, std::move(answer)); });
}

}  // namespace

void install_bridge(App& app, WebKitWebContext* context) {
  const std::string scheme(bridge::BRIDGE_SCHEME);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_bridge_request, &app, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace gtk

std::string native::shown_address(App&, NativeWindow& window) { return window.committed_uri; }

}  // namespace pellora::platform
