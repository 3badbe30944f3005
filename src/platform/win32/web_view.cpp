// Each window's page: a WebView2 web view from the installed runtime, created through our own
// loader once the environment is there. Until a window's view exists, what is asked of its page
// (an address, a script) waits for it, in order.
#include <shlwapi.h>

#include <string>
#include <type_traits>
#include <utility>

#include "base/log.h"
#include "platform/opener/page_script.h"
#include "platform/win32/web_profile.h"
#include "platform/win32/web_view.h"
#include "platform/win32/web_view_host.h"
#include "platform/win32/webview2/runtime_missing.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_app.h"

namespace pellora::platform {
namespace win32 {

namespace wv = webview2;
namespace api = pellora::webview2_api;

namespace {

std::optional<url::Url> read_address(LPWSTR text) {
  std::string address = to_utf8(wv::take_string(text));
  auto parsed = url::parse(address);
  if (!parsed) return std::nullopt;
  return *parsed;
}

PermissionKind permission_kind_of(api::PermissionKind kind) {
  switch (kind) {
    case api::kPermissionMicrophone:
      return PermissionKind::Microphone;
    case api::kPermissionCamera:
      return PermissionKind::Camera;
    case api::kPermissionClipboardRead:
      return PermissionKind::ClipboardRead;
    case api::kPermissionGeolocation:
      return PermissionKind::Geolocation;
    case api::kPermissionNotifications:
      return PermissionKind::Notifications;
    default:
      return PermissionKind::Other;
  }
}

api::PermissionState permission_state_of(PermissionAnswer answer) {
  switch (answer) {
    case PermissionAnswer::Allow:
      return api::kPermissionStateAllow;
    case PermissionAnswer::Deny:
      return api::kPermissionStateDeny;
    default:
      return api::kPermissionStateDefault;
  }
}

// The runtime runs these scripts in every frame; the shell's scripts belong to the main frame.
std::wstring main_frame_only(const std::string& source) {
  return to_wide("if (window === window.top) {\n" + source + "\n}");
}

// A response of the local content scheme: the asset, or 404 (the runtime cannot fail a request
// it handed to us).
void serve_local(App& app, api::ICoreWebView2Environment& environment,
                 api::ICoreWebView2WebResourceRequestedEventArgs& args) {
  wv::ComRef<api::ICoreWebView2WebResourceRequest> request;
  if (FAILED(args.get_Request(request.put())) || !request) return;
  LPWSTR uri = nullptr;
  request->get_Uri(&uri);
  const std::string text = to_utf8(wv::take_string(uri));
  const auto address = url::parse(text);
  const LocalAnswer answer =
      answer_local_request(app.local_content, text, address ? address->hostname() : "",
                           address ? address->pathname() : "");
  const std::wstring headers = L"Content-Type: " + to_wide(answer.mime_type);
  IStream* stream = SHCreateMemStream(reinterpret_cast<const BYTE*>(answer.body.data()),
                                      static_cast<UINT>(answer.body.size()));
  wv::ComRef<api::ICoreWebView2WebResourceResponse> response;
  environment.CreateWebResourceResponse(stream, static_cast<int>(answer.status),
                                        to_wide(answer.reason).c_str(), headers.c_str(),
                                        response.put());
  if (stream) stream->Release();
  if (response) args.put_Response(response.get());
}

// Adds the page scripts; `added` runs once the runtime has taken every one of them (a new window
// handed to the runtime must have its scripts in place before).
void add_page_scripts(App& app, api::ICoreWebView2& view,
                      const std::vector<std::string>& main_frame_scripts,
                      std::function<void()> added) {
  std::vector<std::wstring> scripts;
  // The bridge's entry point comes first, so every later script finds it. The opener's link
  // handling belongs to every page of every window; whether a page may use it is for the
  // permission table to say.
  scripts.push_back(to_wide(core::bridge_script_for_every_frame(app.permissions)));
  if (app.registered.opener) scripts.push_back(to_wide(opener::page_script()));
  for (const std::string& script : main_frame_scripts) scripts.push_back(main_frame_only(script));
  auto remaining = std::make_shared<std::size_t>(scripts.size());
  auto done = std::make_shared<std::function<void()>>(std::move(added));
  for (const std::wstring& script : scripts) {
    auto completed = handler<api::ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                             HRESULT, LPCWSTR>([remaining, done](HRESULT, LPCWSTR) {
      if (--*remaining == 0 && *done) (*done)();
      return S_OK;
    });
    if (FAILED(view.AddScriptToExecuteOnDocumentCreated(script.c_str(), completed.get())) &&
        --*remaining == 0 && *done) {
      (*done)();
    }
  }
}

// The view's own settings: no developer tools or status bar, the browser's keys, zoom as the
// entry says.
void apply_settings(const WebViewHost& host, api::ICoreWebView2& view) {
  wv::ComRef<api::ICoreWebView2Settings> settings;
  if (SUCCEEDED(view.get_Settings(settings.put())) && settings) {
    settings->put_AreDevToolsEnabled(FALSE);
    settings->put_AreDefaultContextMenusEnabled(TRUE);
    settings->put_IsStatusBarEnabled(FALSE);
    wv::ComRef<api::ICoreWebView2Settings3> keys;
    if (SUCCEEDED(settings->QueryInterface(api::iid_of<api::ICoreWebView2Settings3>,
                                           reinterpret_cast<void**>(keys.put())))) {
      // Our menu's shortcuts are taken before the page sees the key (the accelerator table of
      // the message loop); the browser's own keys stay for everything else.
      keys->put_AreBrowserAcceleratorKeysEnabled(TRUE);
    }
    settings->put_IsZoomControlEnabled(host.zoom_control ? TRUE : FALSE);
  }
}

// Each navigation of the main frame is the window's rules' to admit; what a refusal does runs
// afterwards, from the event loop.
void watch_navigations(App& app, const std::string& label, api::ICoreWebView2& view) {
  App* owner = &app;
  EventRegistrationToken token{};
  view.add_NavigationStarting(
      handler<api::ICoreWebView2NavigationStartingEventHandler, api::ICoreWebView2*,
              api::ICoreWebView2NavigationStartingEventArgs*>(
          [owner, label](api::ICoreWebView2*, api::ICoreWebView2NavigationStartingEventArgs* args) {
            Window* window = find_window(*owner, label);
            if (!window || !window->shared->on_navigation) return S_OK;
            LPWSTR uri = nullptr;
            args->get_Uri(&uri);
            auto target = read_address(uri);
            // The error page the program shows in place of a failed page is its own.
            if (target && window->web_view && own_error_page(*window->web_view, target->href())) {
              return S_OK;
            }
            if (target && window->shared->on_navigation(*target)) return S_OK;
            args->put_Cancel(TRUE);
            if (!target || !window->shared->on_navigation_refused) return S_OK;
            // This event is the main frame's alone, so what a refusal does (hand the address to
            // the default handler, close a sign-in pop-up) runs, once this handler has returned.
            // The runtime does not say which frame the input reached, so a page's navigation
            // without the user's input never starts the default handler.
            BOOL user_initiated = FALSE;
            args->get_IsUserInitiated(&user_initiated);
            opener::LaunchCircumstances circumstances;
            circumstances.user_gesture = user_initiated != FALSE;
            post_task(*owner, [label, refused = *target, circumstances](App& same_app) {
              Window* still = find_window(same_app, label);
              if (!still || !still->shared->on_navigation_refused) return;
              same_app.launch_context = circumstances;
              still->shared->on_navigation_refused(refused);
              same_app.launch_context.reset();
            });
            return S_OK;
          })
          .get(),
      &token);
}

// A page's permission request is the window's rules' to answer, for this request only.
void answer_permission_requests(App& app, const std::string& label, api::ICoreWebView2& view) {
  App* owner = &app;
  EventRegistrationToken token{};
  view.add_PermissionRequested(
      handler<api::ICoreWebView2PermissionRequestedEventHandler, api::ICoreWebView2*,
              api::ICoreWebView2PermissionRequestedEventArgs*>(
          [owner, label](api::ICoreWebView2* sender,
                         api::ICoreWebView2PermissionRequestedEventArgs* args) {
            Window* window = find_window(*owner, label);
            if (!window || !window->shared->on_permission)
              return S_OK;  // the runtime's own handling
            api::PermissionKind kind = api::kPermissionUnknown;
            args->get_PermissionKind(&kind);
            // The top-level document's address, and the origin of the document that asked: the
            // runtime raises this event for frames inside the page too, naming their origin.
            LPWSTR source = nullptr;
            std::optional<url::Url> top_level;
            if (SUCCEEDED(sender->get_Source(&source))) top_level = read_address(source);
            LPWSTR asking = nullptr;
            std::optional<url::Url> requester;
            if (SUCCEEDED(args->get_Uri(&asking))) requester = read_address(asking);
            auto answer =
                window->shared->on_permission(top_level, permission_kind_of(kind), requester);
            args->put_State(permission_state_of(answer));
            // The shell's own answer holds for this request only, so the rules decide every
            // time; what the user answers the runtime's own prompt the runtime keeps per site in
            // the profile, as the user expects of a browser.
            wv::ComRef<api::ICoreWebView2PermissionRequestedEventArgs3> saved;
            if (answer != PermissionAnswer::Default &&
                SUCCEEDED(args->QueryInterface(
                    api::iid_of<api::ICoreWebView2PermissionRequestedEventArgs3>,
                    reinterpret_cast<void**>(saved.put())))) {
              saved->put_SavesInProfile(FALSE);
            }
            return S_OK;
          })
          .get(),
      &token);
}

// A page's window.open and links with a target are the window's rules' to answer: a window built
// for the request becomes the page's new window.
void answer_new_window_requests(App& app, const std::string& label, api::ICoreWebView2& view) {
  App* owner = &app;
  EventRegistrationToken token{};
  view.add_NewWindowRequested(
      handler<api::ICoreWebView2NewWindowRequestedEventHandler, api::ICoreWebView2*,
              api::ICoreWebView2NewWindowRequestedEventArgs*>(
          [owner, label](api::ICoreWebView2*, api::ICoreWebView2NewWindowRequestedEventArgs* args) {
            Window* window = find_window(*owner, label);
            if (!window || !window->shared->on_new_window) return S_OK;  // the runtime's own pop-up
            LPWSTR uri = nullptr;
            args->get_Uri(&uri);
            auto requested = read_address(uri);
            args->put_Handled(TRUE);
            if (!requested) return S_OK;
            WindowFeatures features;
            features.opener_label = label;
            wv::ComRef<api::ICoreWebView2WindowFeatures> asked;
            if (SUCCEEDED(args->get_WindowFeatures(asked.put())) && asked) {
              BOOL has_position = FALSE, has_size = FALSE;
              UINT32 left = 0, top = 0, width = 0, height = 0;
              asked->get_HasPosition(&has_position);
              asked->get_HasSize(&has_size);
              asked->get_Left(&left);
              asked->get_Top(&top);
              asked->get_Width(&width);
              asked->get_Height(&height);
              if (has_position) features.position = Point{double(left), double(top)};
              if (has_size) features.size = Size{double(width), double(height)};
            }
            // The window for the request is built, and its view created, after this handler has
            // returned; the runtime waits for the deferral before it looks at the new window.
            wv::ComRef<api::ICoreWebView2Deferral> deferral;
            args->GetDeferral(deferral.put());
            auto kept = wv::ComRef<api::ICoreWebView2NewWindowRequestedEventArgs>::share(args);
            features.opener = window->web_view;
            BOOL user_initiated = FALSE;
            args->get_IsUserInitiated(&user_initiated);
            opener::LaunchCircumstances circumstances;
            circumstances.user_gesture = user_initiated != FALSE;
            post_task(*owner, [kept, deferral, requested = *requested, features, label,
                               circumstances](App& same_app) {
              Window* opener = find_window(same_app, label);
              NewWindowAnswer answer;
              if (opener && opener->shared->on_new_window) {
                // The answer may hand the address to the default handler, as the page asked.
                same_app.launch_context = circumstances;
                answer = opener->shared->on_new_window(requested, features);
                same_app.launch_context.reset();
              }
              Window* created =
                  answer.created_label ? find_window(same_app, *answer.created_label) : nullptr;
              if (!created || !created->web_view) {
                if (deferral) deferral->Complete();
                return;
              }
              // The new view's scripts are in place when it is ready; its resource filters are
              // the runtime's to keep only once it is the request's window.
              when_ready(*created->web_view, [kept, deferral](api::ICoreWebView2& created_view) {
                kept->put_NewWindow(&created_view);
                add_resource_filters(created_view);
                if (deferral) deferral->Complete();
              });
              when_failed(*created->web_view, [deferral] {
                if (deferral) deferral->Complete();
              });
            });
            return S_OK;
          })
          .get(),
      &token);
}

// The listeners a page registered belong to its document.
void watch_documents(App& app, const std::string& label, api::ICoreWebView2& view) {
  App* owner = &app;
  EventRegistrationToken token{};
  view.add_ContentLoading(handler<api::ICoreWebView2ContentLoadingEventHandler, api::ICoreWebView2*,
                                  IUnknown*>([owner, label](api::ICoreWebView2*, IUnknown*) {
                            core::forget_listeners(*owner, label);
                            return S_OK;
                          }).get(),
                          &token);
}

// A page's window.close() closes its window, as the shell's own close would.
void watch_close_requests(App& app, const std::string& label, api::ICoreWebView2& view) {
  App* owner = &app;
  EventRegistrationToken token{};
  view.add_WindowCloseRequested(
      handler<api::ICoreWebView2WindowCloseRequestedEventHandler, api::ICoreWebView2*,
              IUnknown*>([owner, label](api::ICoreWebView2*, IUnknown*) {
        post_task(*owner, [label](App& same_app) {
          if (find_window(same_app, label)) (void)request_close(same_app, label);
        });
        return S_OK;
      }).get(),
      &token);
}

// The bridge's calls and the local content are answered here; every other request goes out.
void serve_resources(App& app, const std::string& label, api::ICoreWebView2& view) {
  App* owner = &app;
  EventRegistrationToken token{};
  view.add_WebResourceRequested(
      handler<api::ICoreWebView2WebResourceRequestedEventHandler, api::ICoreWebView2*,
              api::ICoreWebView2WebResourceRequestedEventArgs*>(
          [owner, label](api::ICoreWebView2*,
                         api::ICoreWebView2WebResourceRequestedEventArgs* args) {
            if (!owner->native->web_environment || !owner->native->web_environment->environment)
              return S_OK;
            api::ICoreWebView2Environment& environment =
                *owner->native->web_environment->environment.get();
            wv::ComRef<api::ICoreWebView2WebResourceRequest> request;
            LPWSTR uri = nullptr;
            if (SUCCEEDED(args->get_Request(request.put())) && request) request->get_Uri(&uri);
            if (is_bridge_address(wv::take_string(uri))) {
              answer_bridge_call(*owner, label, environment, *args);
            } else {
              serve_local(*owner, environment, *args);
            }
            return S_OK;
          })
          .get(),
      &token);
}

void configure(App& app, WebViewHost& host, api::ICoreWebView2& view) {
  apply_settings(host, view);
  const std::string label = host.label;
  watch_navigations(app, label, view);
  answer_permission_requests(app, label, view);
  answer_new_window_requests(app, label, view);
  watch_runtime_processes(app, host, view);
  watch_documents(app, label, view);
  watch_close_requests(app, label, view);
  serve_resources(app, label, view);
}

}  // namespace

void report(const std::string& label, const std::string& what) {
  log_message("web view of window \"" + label + "\": " + what);
}

void add_resource_filters(api::ICoreWebView2& view) {
  view.AddWebResourceRequestedFilter(to_wide(local_frames_pattern()).c_str(),
                                     api::kWebResourceContextAll);
  view.AddWebResourceRequestedFilter(to_wide(std::string(bridge::BRIDGE_SCHEME) + "://*").c_str(),
                                     api::kWebResourceContextAll);
}

void create_controller(App& app, const std::shared_ptr<WebViewHost>& host) {
  WebViewEnvironment& shared = *app.native->web_environment;
  if (shared.failure || !shared.environment) return;  // the user has been told; the program ends
  App* owner = &app;
  std::weak_ptr<WebViewHost> weak = host;
  const unsigned generation = shared.generation;
  HRESULT hr = shared.environment->CreateCoreWebView2Controller(
      host->hwnd,
      handler<api::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT,
              api::ICoreWebView2Controller*>([owner, weak, generation](
                                                 HRESULT result,
                                                 api::ICoreWebView2Controller* controller) {
        auto live = weak.lock();
        // Its window is gone already, or the view belongs to a browser process that ended.
        if (!live || generation != owner->native->web_environment->generation) {
          if (controller) controller->Close();
          return S_OK;
        }
        if (FAILED(result) || !controller) {
          web_view_failed(*owner, *live, result);
          return S_OK;
        }
        live->controller = wv::ComRef<api::ICoreWebView2Controller>::share(controller);
        wv::ComRef<api::ICoreWebView2> view;
        controller->get_CoreWebView2(view.put());
        if (!view) return S_OK;
        configure(*owner, *live, *view.get());
        route_accelerator_keys(*owner, live->label, *controller);
        fit_web_view(*live);
        controller->put_IsVisible(TRUE);
        if (GetForegroundWindow() == live->hwnd && !IsIconic(live->hwnd)) {
          controller->MoveFocus(api::kMoveFocusProgrammatic);
        }
        // Ready once its scripts are in place: a window of its own gets its filters now, one
        // made for a page's request once it has been handed to the runtime.
        add_page_scripts(
            *owner, *view.get(), live->main_frame_scripts, [owner, weak, view, generation] {
              auto ready = weak.lock();
              if (!ready || ready->view || generation != owner->native->web_environment->generation)
                return;
              if (!ready->for_request) add_resource_filters(*view.get());
              ready->view = view;
              ready->failure_actions.clear();
              auto pending = std::move(ready->pending);
              for (auto& action : pending) action(*view.get());
            });
        return S_OK;
      }).get());
  if (FAILED(hr)) web_view_failed(app, *host, hr);
}

void when_ready(WebViewHost& host, std::function<void(api::ICoreWebView2&)> action) {
  if (host.view) {
    action(*host.view.get());
  } else {
    host.pending.push_back(std::move(action));
  }
}

void when_failed(WebViewHost& host, std::function<void()> action) {
  if (!host.view) host.failure_actions.push_back(std::move(action));
}

void focus_web_view(WebViewHost& host) {
  if (host.controller) host.controller->MoveFocus(api::kMoveFocusProgrammatic);
}

void web_view_moved(WebViewHost& host) {
  if (host.controller) host.controller->NotifyParentWindowPositionChanged();
}

bool run_script_now(WebViewHost& host, const std::string& script) {
  if (!host.view) return false;
  host.view->ExecuteScript(to_wide(script).c_str(), nullptr);
  return true;
}

void fit_web_view(WebViewHost& host) {
  if (!host.controller) return;
  RECT client{};
  GetClientRect(host.hwnd, &client);
  host.controller->put_Bounds(client);
}

void close_web_view(WebViewHost& host) {
  if (host.controller) host.controller->Close();
  host.controller = {};
  host.view = {};
  host.pending.clear();
  host.failure_actions.clear();
}

std::optional<StartEnded> start_web_environment(App& app) {
  auto install =
      wv::require_installed_runtime(app.config.display_name.value_or(app.config.identifier));
  if (!install) return StartEnded{wv::kExitNoRuntime};
  app.native->web_environment = std::make_shared<WebViewEnvironment>();
  wv::EnvironmentSettings settings;
  if (auto folder = web_profile_folder(app)) settings.user_data_folder = *folder;
  // The local content scheme: a secure origin of its own, never reachable from remote pages.
  settings.schemes.push_back({to_wide(LOCAL_SCHEME), true, true, {}});
  // The bridge's scheme: the runtime lets only the origins that may call reach it at all; which
  // command each caller may use is still for the permission table to say.
  std::vector<std::wstring> callers = {
      to_wide(std::string(LOCAL_SCHEME) + "://" + std::string(LOCAL_HOST))};
  if (bridge::admits_remote_callers(app.permissions)) callers = {L"*"};
  settings.schemes.push_back({to_wide(bridge::BRIDGE_SCHEME), true, true, callers});
  app.native->web_environment->install = *install;
  app.native->web_environment->settings = std::move(settings);
  begin_environment(app);
  return std::nullopt;
}

void host_web_view(App& app, Window& window, const WindowBuilder& builder) {
  auto host = std::make_shared<WebViewHost>();
  host->label = window.shared->label;
  host->hwnd = window.hwnd;
  host->zoom_control = builder.entry.zoom_hotkeys_enabled;
  window.web_view = host;
  const bool for_request = builder.features && builder.features->opener;
  if (!for_request) {
    const WindowUrl& start = builder.entry.url;
    std::string address = start.kind == WindowUrl::Kind::External && start.external
                              ? start.external->href()
                              : local_address(start.local_path);
    when_ready(*host,
               [address](api::ICoreWebView2& view) { view.Navigate(to_wide(address).c_str()); });
  }
  host->for_request = for_request;
  host->main_frame_scripts = builder.main_frame_scripts;
  if (!app.native->web_environment) return;
  if (app.native->web_environment->environment || app.native->web_environment->failure) {
    create_controller(app, host);
  } else {
    App* owner = &app;
    std::weak_ptr<WebViewHost> weak = host;
    app.native->web_environment->waiting.push_back([owner, weak] {
      if (auto live = weak.lock()) create_controller(*owner, live);
    });
  }
}

}  // namespace win32

Status native::load(App& app, std::string_view label, const url::Url& target) {
  win32::Window* window = win32::find_window(app, label);
  if (!window) return fail("no window labelled \"" + std::string(label) + "\"");
  if (!window->web_view) return fail("the window \"" + std::string(label) + "\" has no web view");
  std::wstring address = win32::to_wide(target.href());
  win32::when_ready(*window->web_view,
                    [address](win32::api::ICoreWebView2& view) { view.Navigate(address.c_str()); });
  return ok();
}

Status native::run_script(App& app, std::string_view label, std::string_view script) {
  win32::Window* window = win32::find_window(app, label);
  if (!window) return fail("no window labelled \"" + std::string(label) + "\"");
  if (!window->web_view) return fail("the window \"" + std::string(label) + "\" has no web view");
  std::wstring source = win32::to_wide(script);
  win32::when_ready(*window->web_view, [source](win32::api::ICoreWebView2& view) {
    view.ExecuteScript(source.c_str(), nullptr);
  });
  return ok();
}

}  // namespace pellora::platform
