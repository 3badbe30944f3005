// The navigation, new-window and permission hooks of a web view, turned into decisions of the
// window's handlers.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/gtk/gtk_app.h"
#include "platform/gtk/open_place_script.h"
#include "platform/gtk/web_process/frame_reports.h"

namespace pellora::platform::gtk {
namespace {

std::optional<url::Url> parse(const char* text) {
  if (!text) return std::nullopt;
  auto parsed = url::parse(text);
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

// What the shell keeps of a request's opener: the web view, held by a reference of its own.
std::shared_ptr<void> opener_handle(WebKitWebView* view) {
  auto held = std::make_shared<Ref<WebKitWebView>>(Ref<WebKitWebView>::share(view));
  return std::shared_ptr<void>(held, held->get());
}

// How long a trusted input counts as the reason for what follows it.
constexpr std::int64_t GESTURE_LIFETIME_US = 5 * G_USEC_PER_SEC;

opener::LaunchCircumstances launch_context_of(const Window& window, bool user_gesture) {
  opener::LaunchCircumstances context;
  context.user_gesture = user_gesture;
  context.gesture_in_subframe =
      window.last_input_in_main_frame && !*window.last_input_in_main_frame;
  context.frames_known = window.frames_reported;
  context.document_has_subframes = window.document_has_subframes;
  // Each trusted input the extension reports is one activation of the user's, told apart by the
  // time it was reported.
  context.activation = window.last_input_time;
  return context;
}

// Sets the launch context for as long as a window's handler decides.
class DecidingFor {
 public:
  DecidingFor(App& app, opener::LaunchCircumstances context) : app_(app) {
    app_.launch_context = context;
  }
  ~DecidingFor() { app_.launch_context.reset(); }
  DecidingFor(const DecidingFor&) = delete;
  DecidingFor& operator=(const DecidingFor&) = delete;

 private:
  App& app_;
};

// A response the engine would save rather than show.
bool becomes_download(WebKitResponsePolicyDecision* decision) {
  if (!webkit_response_policy_decision_is_mime_type_supported(decision)) return true;
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
  SoupMessageHeaders* headers = response ? webkit_uri_response_get_http_headers(response) : nullptr;
  const char* disposition =
      headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
  if (!disposition) return false;
  while (g_ascii_isspace(*disposition)) ++disposition;
  return g_ascii_strncasecmp(disposition, "attachment", 10) == 0;
}

// A frame inside the page may save a file only right after the user's own input in a frame:
// otherwise any embedded document could write files into the user's folders unasked.
bool refuse_silent_subframe_download(Window& window, WebKitResponsePolicyDecision* decision) {
  if (webkit_response_policy_decision_is_main_frame_main_resource(decision)) return false;
  if (!becomes_download(decision)) return false;
  const bool recent_input_in_a_frame =
      window.last_input_in_main_frame && !*window.last_input_in_main_frame &&
      g_get_monotonic_time() - window.last_input_time < GESTURE_LIFETIME_US;
  return !recent_input_in_a_frame;
}

void center_on_opener(App& app, Window& window);

// A window's navigation rules are for its main frame, but the engine does not say which frame a
// navigation is for. Some documents can only be a frame's: "about:srcdoc" is an iframe's own, and
// the engine never takes a main frame to a "data:" address a page asks for. Those are left to the
// engine, so a sign-in page's inline frames are not refused by the pop-up's host list.
bool only_ever_in_a_frame(const url::Url& target) {
  return target.scheme() == "data" || target.href() == "about:srcdoc";
}

// A link followed with the middle button asks for a new window, as a browser's does; the engine
// alone would take the window itself there.
bool is_middle_click_on_link(WebKitNavigationAction* action) {
  return webkit_navigation_action_get_navigation_type(action) ==
             WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
         webkit_navigation_action_get_mouse_button(action) == 2;
}

// Answers a middle-clicked link with the window's new-window handler, as if the page had asked for
// a window: the handler hands the address on, loads it in the main window or opens a pop-up, which
// then loads the address itself (the engine made no page for it).
void open_as_new_window(Window& window, WebKitNavigationAction* action) {
  App& app = *window.app;
  std::optional<url::Url> requested =
      parse(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
  if (!requested) return;
  WindowFeatures features;
  features.opener_label = window.shared->label;
  features.opener = opener_handle(window.view);
  NewWindowHandler handler = window.shared->on_new_window;  // the window may close while it answers
  NewWindowAnswer answer;
  {
    DecidingFor deciding(app, launch_context_of(window, /*user_gesture=*/true));
    answer = handler(*requested, features);
  }
  if (!answer.created_label) return;
  Window* created = find_window(app, *answer.created_label);
  if (!created) return;
  webkit_web_view_load_uri(created->view, requested->href().c_str());
  center_on_opener(app, *created);
  gtk_widget_show(GTK_WIDGET(created->window));
  gtk_window_present(created->window);
}

// ---- refusals of unknown frame ------------------------------------------------------------------
// The engine asks about a navigation before it says whose it is. A refused address that would
// reach the network is therefore let start while the web-process extension holds it: when the
// main frame asks for it, the request is cancelled before it goes out and the refusal's
// consequences follow; when a frame inside the page asks for it, it loads there, left to the
// engine. Addresses that reach no server (mailto:, tel: ...) are refused at once: no frame can
// show them, and the launch gate keeps a frame from handing them on.

// A hold whose request never came (a same-document navigation, a load stopped at once) is
// forgotten after this long.
constexpr std::int64_t HOLD_LIFETIME_US = 30 * G_USEC_PER_SEC;
constexpr std::size_t MAX_HELD_NAVIGATIONS = 32;

bool can_hold(const Window& window, const url::Url& target) {
  return window.frames_reported && (target.scheme() == "https" || target.scheme() == "http");
}

std::optional<HeldNavigation> take_held(Window& window, std::string_view uri) {
  auto& held = window.held_navigations;
  auto it = std::find_if(held.begin(), held.end(),
                         [&](const HeldNavigation& h) { return h.uri == uri; });
  if (it == held.end()) return std::nullopt;
  HeldNavigation taken = std::move(*it);
  held.erase(it);
  return taken;
}

// The main frame was kept from a refused address: what the window's rules do about it now runs,
// judged by the circumstances of the navigation as it was decided.
void follow_refusal(App& app, Window& window, const HeldNavigation& refused) {
  if (!window.shared->on_navigation_refused) return;
  std::optional<url::Url> target = parse(refused.uri.c_str());
  if (!target) return;
  NavigationRefusedHandler handler = window.shared->on_navigation_refused;  // the window may close
  DecidingFor deciding(app, refused.launch);
  handler(*target);
}

// A refused redirect hop ends the window's load where it is: the document that was showing stays.
// Where none shows yet, the window would stay empty, so a window of the shell's own shows the
// error page for the address that redirected (a pop-up keeps the page its opener gave it).
void end_refused_redirect(App& app, Window& window, const HeldNavigation& refused) {
  if (refused.redirected_from.empty()) return;
  webkit_web_view_stop_loading(window.view);
  if (window.committed_uri.empty() && window.opener_label.empty())
    show_error_page(app, window, refused.redirected_from, LoadFailure::Other);
}

// The refusal of a main-frame navigation, in full: the load ends, then the window's rules act.
void refuse_main_frame_navigation(App& app, Window& window, const HeldNavigation& refused) {
  const std::string label = window.shared->label;
  end_refused_redirect(app, window, refused);
  if (Window* still = find_window(app, label)) follow_refusal(app, *still, refused);
}

void follow_held_refusal(App& app, Window& window, std::string_view uri) {
  if (std::optional<HeldNavigation> held = take_held(window, uri))
    refuse_main_frame_navigation(app, window, *held);
}

struct PendingHold {
  App* app;
  Ref<WebKitPolicyDecision> decision;
  std::string uri;
};

// The engine may start the navigation only once the extension holds the address; without the
// extension's word it is refused as it would have been before.
void on_hold_answered(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingHold> pending(static_cast<PendingHold*>(data));
  auto* view = WEBKIT_WEB_VIEW(source);
  g_autoptr(GError) error = nullptr;
  g_autoptr(WebKitUserMessage) reply =
      webkit_web_view_send_message_to_page_finish(view, result, &error);
  if (reply) {
    webkit_policy_decision_use(pending->decision);
  } else {
    webkit_policy_decision_ignore(pending->decision);
    if (Window* window = find_window(*pending->app, view))
      follow_held_refusal(*pending->app, *window, pending->uri);
  }
}

void hold(App& app, Window& window, WebKitPolicyDecision* decision, HeldNavigation navigation) {
  const std::int64_t now = navigation.since;
  const std::string uri = navigation.uri;
  auto& held = window.held_navigations;
  std::erase_if(held, [&](const HeldNavigation& h) { return now - h.since > HOLD_LIFETIME_US; });
  if (held.size() >= MAX_HELD_NAVIGATIONS) held.erase(held.begin());
  held.push_back(std::move(navigation));
  // The message and its parameters are floating: the engine takes them over.
  webkit_web_view_send_message_to_page(
      window.view,
      webkit_user_message_new(web_process::HOLD_MESSAGE, g_variant_new("(s)", uri.c_str())),
      nullptr, on_hold_answered,
      new PendingHold{&app, Ref<WebKitPolicyDecision>::share(decision), uri});
}

// A server redirect of a load is judged as a navigation of its own; what is kept of it is the
// address the load started with (the view already names the redirect's target).
std::string redirected_from(const Window& window, WebKitNavigationAction* action) {
  if (!webkit_navigation_action_is_redirect(action)) return {};
  return window.load_started_uri;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  auto* window = static_cast<Window*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    if (!refuse_silent_subframe_download(*window, WEBKIT_RESPONSE_POLICY_DECISION(decision))) {
      if (saved_rather_than_shown(WEBKIT_RESPONSE_POLICY_DECISION(decision))) {
        webkit_policy_decision_download(decision);
        return TRUE;
      }
      return FALSE;  // the engine's handling
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    // New-window actions go on to the "create" signal, where the new-window hook decides.
    return FALSE;
  }
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(navigation);
  if (is_middle_click_on_link(action) && window->shared->on_new_window) {
    webkit_policy_decision_ignore(decision);
    open_as_new_window(*window, action);
    return TRUE;
  }
  if (!window->shared->on_navigation) return FALSE;
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(request);
  std::optional<url::Url> target = parse(uri);
  if (target && only_ever_in_a_frame(*target)) return FALSE;  // the engine's handling
  // An address the parser rejects cannot be judged, so it is not loaded.
  if (!target) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (window->shared->on_navigation(*target)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  HeldNavigation refused{
      uri, launch_context_of(*window, webkit_navigation_action_is_user_gesture(action)),
      g_get_monotonic_time(), redirected_from(*window, action)};
  if (can_hold(*window, *target)) {
    hold(*window->app, *window, decision, std::move(refused));
    return TRUE;
  }
  webkit_policy_decision_ignore(decision);
  refuse_main_frame_navigation(*window->app, *window, refused);
  return TRUE;
}

void on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
  namespace reports = web_process;
  auto* window = static_cast<Window*>(data);
  const char* name = webkit_user_message_get_name(message);
  if (!name) return;
  window->frames_reported = true;
  if (g_str_equal(name, reports::KEPT_FROM_MAIN_FRAME_MESSAGE) ||
      g_str_equal(name, reports::LOADS_IN_FRAME_MESSAGE)) {
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(s)"))) return;
    const char* uri = nullptr;
    g_variant_get(parameters, "(&s)", &uri);
    if (g_str_equal(name, reports::KEPT_FROM_MAIN_FRAME_MESSAGE)) {
      follow_held_refusal(*window->app, *window, uri);
    } else {
      take_held(*window, uri);
    }
  } else if (g_str_equal(name, reports::SUBFRAME_MESSAGE)) {
    window->document_has_subframes = true;
  } else if (g_str_equal(name, reports::INPUT_MESSAGE)) {
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(bs)"))) return;
    gboolean main_frame = FALSE;
    const char* origin = nullptr;
    g_variant_get(parameters, "(b&s)", &main_frame, &origin);
    window->last_input_in_main_frame = main_frame != FALSE;
    window->last_input_origin = origin;
    window->last_input_time = g_get_monotonic_time();
  }
}

gboolean on_user_message_received(WebKitWebView* view, WebKitUserMessage* message, gpointer data) {
  on_user_message(view, message, data);
  return TRUE;
}

void on_open_place(WebKitUserContentManager* manager, WebKitJavascriptResult* result, gpointer) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  record_of<SharedContent>(manager).open_names_place =
      jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
}

// What the last window.open of a page of this view said about a place, once: a request the
// engine refused before asking for a window must not leave its answer to the next one.
bool take_open_place(WebKitWebView* view) {
  SharedContent* shared =
      find_record<SharedContent>(webkit_web_view_get_user_content_manager(view));
  return shared && std::exchange(shared->open_names_place, false);
}

GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer data) {
  auto* window = static_cast<Window*>(data);
  const bool position_requested = take_open_place(view);
  // Without a new-window handler the facility opens no window of its own.
  if (!window->shared->on_new_window) return nullptr;
  App& app = *window->app;
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(request);
  std::optional<url::Url> requested = parse(uri && *uri ? uri : "about:blank");
  if (!requested) return nullptr;

  WindowFeatures features;
  features.opener_label = window->shared->label;
  features.opener = opener_handle(view);
  // The handler may close this window while it answers; keep what we need by value.
  NewWindowHandler handler = window->shared->on_new_window;
  NewWindowAnswer answer;
  {
    DecidingFor deciding(
        app, launch_context_of(*window, webkit_navigation_action_is_user_gesture(action)));
    answer = handler(*requested, features);
  }
  if (!answer.created_label) return nullptr;
  Window* created = find_window(app, *answer.created_label);
  if (!created) return nullptr;
  created->position_requested = position_requested;
  return GTK_WIDGET(created->view);
}

// Centred over the window whose page asked for it, so it neither hides in a corner nor covers
// the opener's top left, where pages keep their navigation.
void center_on_opener(App& app, Window& window) {
  Window* opener = find_window(app, window.opener_label);
  if (!opener) return;
  int x = 0, y = 0, width = 0, height = 0, own_width = 0, own_height = 0;
  gtk_window_get_position(opener->window, &x, &y);
  gtk_window_get_size(opener->window, &width, &height);
  gtk_window_get_default_size(window.window, &own_width, &own_height);
  if (own_width <= 0 || own_height <= 0)
    gtk_window_get_size(window.window, &own_width, &own_height);
  gtk_window_move(window.window, std::max(0, x + (width - own_width) / 2),
                  std::max(0, y + (height - own_height) / 2));
}

// The page has set up the window it asked for: place it where the page asked (or over its
// opener when it asked for no place), keep the size the shell chose, and show it.
void on_ready_to_show(WebKitWebView* view, gpointer data) {
  auto* window = static_cast<Window*>(data);
  if (window->place_at_requested_position) {
    WebKitWindowProperties* properties = webkit_web_view_get_window_properties(view);
    GdkRectangle geometry{};
    webkit_window_properties_get_geometry(properties, &geometry);
    if (window->position_requested) {
      gtk_window_move(window->window, geometry.x, geometry.y);
    } else {
      center_on_opener(*window->app, *window);
    }
  }
  gtk_widget_show(GTK_WIDGET(window->window));
  gtk_window_present(window->window);
}

// window.close() that the engine permits is an ordinary close of the window.
void on_close(WebKitWebView*, gpointer data) {
  close_window(*static_cast<Window*>(data));
}

PermissionKind kind_of(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    // A request for both devices is answered as the camera request it includes.
    if (webkit_user_media_permission_is_for_video_device(media)) return PermissionKind::Camera;
    if (webkit_user_media_permission_is_for_audio_device(media)) return PermissionKind::Microphone;
    return PermissionKind::Other;
  }
  if (is_clipboard_permission_request(request)) return PermissionKind::ClipboardRead;
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return PermissionKind::Geolocation;
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return PermissionKind::Notifications;
  return PermissionKind::Other;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* window = static_cast<Window*>(data);
  if (event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_REDIRECTED) {
    if (event == WEBKIT_LOAD_STARTED) {
      const char* started = webkit_web_view_get_uri(view);
      window->load_started_uri = started ? started : "";
    }
    // The main frame is on its way to a held address in a process the extension did not hear of
    // (the engine may move a navigation to a new web process): stopped before it commits.
    const char* uri = webkit_web_view_get_uri(view);
    if (uri && std::any_of(window->held_navigations.begin(), window->held_navigations.end(),
                           [&](const HeldNavigation& h) { return h.uri == uri; })) {
      webkit_web_view_stop_loading(view);
      follow_held_refusal(*window->app, *window, uri);
    }
    return;
  }
  if (event != WEBKIT_LOAD_COMMITTED) return;
  const char* uri = webkit_web_view_get_uri(view);
  window->committed_uri = uri ? uri : "";
  // The frames the extension reports from now on are the new document's.
  window->document_has_subframes = false;
}

// A document may change its own address without a load (history.pushState, a fragment); it stays
// the same document of the same origin, so the committed address follows it. While a load is
// under way the address belongs to the document to come, and is not taken.
void on_uri_changed(WebKitWebView* view, GParamSpec*, gpointer data) {
  auto* window = static_cast<Window*>(data);
  if (window->committed_uri.empty() || webkit_web_view_is_loading(view)) return;
  const char* uri = webkit_web_view_get_uri(view);
  if (uri) window->committed_uri = uri;
}

// The engine names no frame for a permission request. Reading the clipboard needs the user's
// input, so the frame that input reached is the one asking; without a report nobody is known to
// ask. The engine's permissions policy keeps frames of other origins from the microphone and
// camera unless the page lends them with an allow attribute, so those are the top document's
// own, unless the user's input of the moment went to a frame of another origin.
std::optional<url::Url> requester_of(const Window& window, PermissionKind kind) {
  const bool input_in_frame = window.last_input_in_main_frame && !*window.last_input_in_main_frame;
  // An opaque origin ("null") does not parse: such a frame is nobody's the shell trusts.
  const auto frame_origin = [&] { return parse(window.last_input_origin.c_str()); };
  switch (kind) {
    case PermissionKind::ClipboardRead:
      if (!window.last_input_in_main_frame) return std::nullopt;
      return input_in_frame ? frame_origin() : parse(window.committed_uri.c_str());
    case PermissionKind::Microphone:
    case PermissionKind::Camera:
      if (input_in_frame && g_get_monotonic_time() - window.last_input_time < GESTURE_LIFETIME_US)
        return frame_origin();
      return parse(window.committed_uri.c_str());
    default:
      return parse(window.committed_uri.c_str());
  }
}

// Judged on the document that is showing, never on an address still loading: a page could start a
// slow load of the application's address and ask in the meantime. Nothing is granted before the
// first document commits.
gboolean on_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer data) {
  auto* window = static_cast<Window*>(data);
  if (!window->shared->on_permission) return FALSE;
  const PermissionKind kind = kind_of(request);
  const PermissionAnswer answer = window->shared->on_permission(
      parse(window->committed_uri.c_str()), kind, requester_of(*window, kind));
  switch (answer) {
    case PermissionAnswer::Allow:
      webkit_permission_request_allow(request);
      return TRUE;
    case PermissionAnswer::Deny:
      webkit_permission_request_deny(request);
      return TRUE;
    case PermissionAnswer::Default:
      // What the engine would refuse unasked (notifications, location) goes to the user.
      return ask_user(*window->app, *window, request, kind_of(request)) ? TRUE : FALSE;
  }
  return FALSE;
}

}  // namespace

void watch_open_requests(WebKitUserContentManager* manager) {
  g_signal_connect(manager, "script-message-received::pelloraOpenPlace", G_CALLBACK(on_open_place),
                   nullptr);
  webkit_user_content_manager_register_script_message_handler(manager, "pelloraOpenPlace");
  g_autoptr(WebKitUserScript) script =
      webkit_user_script_new(OPEN_PLACE_JS, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
}

void connect_hooks(App&, Window& window) {
  g_signal_connect(window.view, "decide-policy", G_CALLBACK(on_decide_policy), &window);
  g_signal_connect(window.view, "create", G_CALLBACK(on_create), &window);
  g_signal_connect(window.view, "ready-to-show", G_CALLBACK(on_ready_to_show), &window);
  g_signal_connect(window.view, "close", G_CALLBACK(on_close), &window);
  g_signal_connect(window.view, "permission-request", G_CALLBACK(on_permission), &window);
  g_signal_connect(window.view, "load-changed", G_CALLBACK(on_load_changed), &window);
  watch_notifications(window);
  g_signal_connect(window.view, "user-message-received", G_CALLBACK(on_user_message_received),
                   &window);
  g_signal_connect(window.view, "notify::uri", G_CALLBACK(on_uri_changed), &window);
}

}  // namespace pellora::platform::gtk
