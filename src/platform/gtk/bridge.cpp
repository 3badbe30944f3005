#include "platform/gtk/bridge.h"

#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "platform/bridge/call_message.h"
#include "platform/bridge/caller.h"
#include "platform/bridge/core_commands.h"
#include "platform/bridge/dispatch.h"
#include "platform/gtk/bridge_script.h"
#include "platform/http/facility.h"
#include "platform/local_content.h"

namespace pellora::platform::gtk {
namespace {

struct BridgeState {
  bridge::Dispatcher dispatcher;
  std::shared_ptr<bridge::EventHub> hub = std::make_shared<bridge::EventHub>();
};

// One application per process; touched on the event-loop thread only.
BridgeState& state_for(App& app) {
  static std::map<App*, std::unique_ptr<BridgeState>> states;
  auto& slot = states[&app];
  if (!slot) {
    slot = std::make_unique<BridgeState>();
    bridge::Dispatcher& d = slot->dispatcher;
    d.table = &app.permissions;
    d.own_commands = app.registered.command_handler;
    d.facilities["app"] = bridge::app_facility();
    d.facilities["path"] = bridge::path_facility();
    d.facilities["event"] = bridge::event_facility(slot->hub, deliver_event);
    d.facilities["window"] = window_facility();
    d.facilities["webview"] = webview_facility();
    for (const char* lacking : {"image", "menu", "tray", "resources"}) {
      d.facilities[lacking] = bridge::unsupported_facility();
    }
    if (app.registered.opener) d.facilities["opener"] = bridge::opener_facility();
    if (app.registered.http) d.facilities["http"] = http::http_facility();
  }
  return *slot;
}

void refuse(WebKitURISchemeRequest* request, const char* why) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, why);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void respond(WebKitURISchemeRequest* request, const std::string& origin, guint status,
             const char* reason, const char* content_type, std::string body) {
  auto* owner = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(
      owner->data(), owner->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owner);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, status, reason);
  webkit_uri_scheme_response_set_content_type(response, content_type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // The answer is for the frame that asked and nobody else.
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", origin.c_str());
  soup_message_headers_append(headers, "Access-Control-Allow-Methods", "POST");
  soup_message_headers_append(headers, "Access-Control-Allow-Headers", "Content-Type");
  soup_message_headers_append(headers, "Content-Type", content_type);
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  soup_message_headers_append(headers, "Vary", "Origin");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

Result<std::string> read_body(WebKitURISchemeRequest* request) {
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  if (!stream) return fail("the call carries no body");
  std::string body;
  char chunk[16384];
  GError* error = nullptr;
  for (;;) {
    gssize n = g_input_stream_read(stream, chunk, sizeof chunk, nullptr, &error);
    if (n < 0) {
      std::string text = error ? error->message : "read failed";
      if (error) g_error_free(error);
      g_object_unref(stream);
      return fail("the call could not be read: " + text);
    }
    if (n == 0) break;
    body.append(chunk, static_cast<std::size_t>(n));
    if (body.size() > bridge::MAX_CALL_BYTES) {
      g_object_unref(stream);
      return fail("the call is larger than " + std::to_string(bridge::MAX_CALL_BYTES >> 20) +
                  " MiB");
    }
  }
  g_object_unref(stream);
  return body;
}

void on_bridge_request(WebKitURISchemeRequest* request, gpointer data) {
  App& app = *static_cast<App*>(data);
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin_value = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  // No Origin: not a fetch() from a page (an image, a frame navigation, a link). "null": a
  // sandboxed or opaque frame that may not call at all.
  if (!origin_value || !*origin_value || std::strcmp(origin_value, "null") == 0) {
    return refuse(request, "the bridge answers only calls from a page with an origin");
  }
  const std::string origin(origin_value);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (method && std::strcmp(method, "OPTIONS") == 0) {
    return respond(request, origin, 204, "No Content", "text/plain", "");
  }
  if (!method || std::strcmp(method, "POST") != 0) {
    return refuse(request, "the bridge answers only POST calls");
  }
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  Window* window = view ? find_window(app, view) : nullptr;
  if (!window) return refuse(request, "the call comes from no window of this application");

  watch_listeners(app, view, window->label);
  // The document that shows, not an address still loading.
  const std::string& shown = window->committed_uri;
  auto caller = bridge::caller_origin(
      origin, shown.empty() ? std::nullopt : std::optional<std::string_view>(shown));
  if (!caller) return refuse(request, caller.error().c_str());
  // The command travels in the address, so a caller the table cannot admit is refused before a
  // byte of its body is read: remote content never reaches the parser.
  auto command = bridge::command_from_path(webkit_uri_scheme_request_get_path(request));
  if (!command) return respond(request, origin, 400, "Bad Request", "text/plain", command.error());
  acl::CallSite site{std::move(*caller), window->label, window->label};
  if (auto admitted = acl::admit(app.permissions, *command, site); !admitted) {
    return respond(request, origin, 400, "Bad Request", "text/plain; charset=utf-8",
                   admitted.error());
  }
  auto body = read_body(request);
  if (!body) return respond(request, origin, 400, "Bad Request", "text/plain", body.error());
  auto message = bridge::read_call_message(*body, *command);
  if (!message) return respond(request, origin, 400, "Bad Request", "text/plain", message.error());
  bridge::Call call;
  call.command = std::move(message->command);
  call.args = std::move(message->args);
  // Each window holds one web view, labelled as the window.
  call.caller = std::move(site);

  g_object_ref(request);
  bridge::Reply reply = [request, origin](Result<nlohmann::json> answer) {
    if (!answer) {
      respond(request, origin, 400, "Bad Request", "text/plain; charset=utf-8", answer.error());
    } else if (answer->is_binary()) {
      const auto& bytes = answer->get_binary();
      respond(request, origin, 200, "OK", "application/octet-stream",
              std::string(bytes.begin(), bytes.end()));
    } else {
      respond(request, origin, 200, "OK", "application/json",
              answer->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    }
    g_object_unref(request);
  };
  bridge::dispatch(app, state_for(app).dispatcher, std::move(call), std::move(reply));
}

}  // namespace

void install_bridge(App& app, WebKitWebContext* context) {
  if (g_object_get_data(G_OBJECT(context), "pellora-bridge")) return;
  g_object_set_data(G_OBJECT(context), "pellora-bridge", &app);
  webkit_web_context_register_uri_scheme(context, BRIDGE_SCHEME, on_bridge_request, &app, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, BRIDGE_SCHEME);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, BRIDGE_SCHEME);
}

std::string bridge_page_script() { return BRIDGE_JS; }

bridge::EventHub& event_hub(App& app) { return *state_for(app).hub; }

}  // namespace pellora::platform::gtk
