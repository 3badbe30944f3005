// The shell's web-process extension: what only the web process knows about frames. It reports to
// the web view which frame each trusted user input reached and when a document inside a frame
// comes to be, and it keeps the main frame from the addresses the shell refused. It decides
// nothing itself; the shell does, in the UI process.
#include <webkit2/webkit-web-extension.h>

#include <algorithm>
#include <deque>
#include <string>
#include <string_view>

#include "platform/gtk/owned.h"
#include "platform/gtk/web_process/frame_reports.h"
#include "platform/gtk/web_process/input_watch_script.h"

namespace {

using namespace pellora::platform::gtk::web_process;
using pellora::platform::gtk::find_record;
using pellora::platform::gtk::INPUT_WATCH_JS;
using pellora::platform::gtk::record_of;

WebKitWebExtension* the_extension = nullptr;
WebKitScriptWorld* shell_world = nullptr;

void send(guint64 page_id, const char* name, GVariant* parameters) {
  WebKitWebPage* page = webkit_web_extension_get_page(the_extension, page_id);
  if (!page) {
    // Nobody takes over the floating parameters.
    g_autoptr(GVariant) unsent = parameters ? g_variant_ref_sink(parameters) : nullptr;
    return;
  }
  webkit_web_page_send_message_to_view(page, webkit_user_message_new(name, parameters), nullptr,
                                       nullptr, nullptr);
}

struct FrameOfPage {
  guint64 page_id;
  bool main_frame;
};

void report_input(const char* origin, gpointer data) {
  const auto* frame = static_cast<const FrameOfPage*>(data);
  send(frame->page_id, INPUT_MESSAGE,
       g_variant_new("(bs)", frame->main_frame, origin ? origin : "null"));
}

// Every frame's document gets the input watch in the shell's world; a document inside a frame
// is also announced.
void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer) {
  if (world != webkit_script_world_get_default()) return;
  const bool main_frame = webkit_frame_is_main_frame(frame);
  const guint64 page_id = webkit_web_page_get_id(page);
  if (!main_frame) send(page_id, SUBFRAME_MESSAGE, nullptr);

  g_autoptr(JSCContext) context = webkit_frame_get_js_context_for_script_world(frame, shell_world);
  g_autoptr(JSCValue) watch = jsc_context_evaluate(context, INPUT_WATCH_JS, -1);
  g_autoptr(JSCValue) report = jsc_value_new_function(
      context, "report", G_CALLBACK(report_input), new FrameOfPage{page_id, main_frame},
      [](gpointer data) { delete static_cast<FrameOfPage*>(data); }, G_TYPE_NONE, 1, G_TYPE_STRING);
  if (jsc_value_is_function(watch)) {
    g_autoptr(JSCValue) result =
        jsc_value_function_call(watch, JSC_TYPE_VALUE, report, G_TYPE_NONE);
  }
}

// ---- holds: refused addresses the engine was let start ----------------------------------------

// A page asks for at most a few held addresses at a time; older holds whose request never came
// are dropped rather than kept for ever.
constexpr std::size_t MAX_HOLDS = 32;

// The addresses a page holds, owned by the page.
struct Holds {
  static constexpr char kObjectKey[] = "pellora-holds";
  std::deque<std::string> addresses;
};

// A fragment never reaches the server, so a request may carry its address without it.
bool same_resource(std::string_view held, std::string_view requested) {
  return held.substr(0, held.find('#')) == requested.substr(0, requested.find('#'));
}

gboolean on_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (g_strcmp0(webkit_user_message_get_name(message), HOLD_MESSAGE) != 0) return FALSE;
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(s)"))) {
    const char* uri = nullptr;
    g_variant_get(parameters, "(&s)", &uri);
    std::deque<std::string>& holds = record_of<Holds>(page).addresses;
    if (holds.size() == MAX_HOLDS) holds.pop_front();
    holds.emplace_back(uri);
  }
  webkit_user_message_send_reply(message, webkit_user_message_new(HOLD_MESSAGE, nullptr));
  return TRUE;
}

// The main frame's document request under way, owned by the page: a redirect of it is the main
// frame's too, whatever its new address.
struct MainFrameRequest {
  static constexpr char kObjectKey[] = "pellora-main-frame-request";
  std::string uri;
};

// The engine marks each request with its destination: "document" only for a top-level
// navigation, "iframe", "frame", "object" or "embed" for the frames inside. Addresses that are not
// potentially trustworthy carry no such mark; the page's address then tells: it turns to the main
// frame's new address when that frame's load starts, before its request goes out. A redirect hop
// to such an address is the main frame's when the response it follows answered the main frame's
// request: the page's address still names an earlier hop then.
bool for_main_frame_document(WebKitWebPage* page, WebKitURIRequest* request,
                             WebKitURIResponse* redirected_response) {
  SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
  const char* destination =
      headers ? soup_message_headers_get_one(headers, "Sec-Fetch-Dest") : nullptr;
  if (destination) return g_ascii_strcasecmp(destination, "document") == 0;
  if (redirected_response) {
    const char* from = webkit_uri_response_get_uri(redirected_response);
    const MainFrameRequest* main = find_record<MainFrameRequest>(page);
    return from &&
           ((main && main->uri == from) || g_strcmp0(webkit_web_page_get_uri(page), from) == 0);
  }
  return g_strcmp0(webkit_web_page_get_uri(page), webkit_uri_request_get_uri(request)) == 0;
}

gboolean on_send_request(WebKitWebPage* page, WebKitURIRequest* request,
                         WebKitURIResponse* redirected_response, gpointer) {
  const char* uri = webkit_uri_request_get_uri(request);
  const bool main_frame = for_main_frame_document(page, request, redirected_response);
  if (main_frame) record_of<MainFrameRequest>(page).uri = uri ? uri : "";
  Holds* found = find_record<Holds>(page);
  if (!found || found->addresses.empty()) return FALSE;
  std::deque<std::string>* holds = &found->addresses;
  auto held = std::find_if(holds->begin(), holds->end(), [&](const std::string& address) {
    return same_resource(address, uri ? uri : "");
  });
  if (held == holds->end()) return FALSE;
  const std::string address = std::move(*held);  // as the shell named it
  holds->erase(held);
  send(webkit_web_page_get_id(page),
       main_frame ? KEPT_FROM_MAIN_FRAME_MESSAGE : LOADS_IN_FRAME_MESSAGE,
       g_variant_new("(s)", address.c_str()));
  if (!main_frame) return FALSE;
  // A redirect cannot be sent to the shell's own scheme (the network layer takes only http and
  // https there, and the window would show its raw error): that hop is cancelled here, and the
  // shell stops the load and keeps the document that was showing.
  if (redirected_response) return TRUE;
  webkit_uri_request_set_uri(request, KEPT_ADDRESS);
  return FALSE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_message), nullptr);
  g_signal_connect(page, "send-request", G_CALLBACK(on_send_request), nullptr);
  send(webkit_web_page_get_id(page), HELLO_MESSAGE, nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  the_extension = extension;
  shell_world = webkit_script_world_new_with_name("pellora-shell");
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), nullptr);
}
