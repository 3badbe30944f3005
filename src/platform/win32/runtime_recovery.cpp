// Failures of the runtime. A window whose page's renderer ends reloads its address once; a second
// failure within a minute shows the error page, so a page that fails on every load does not loop.
// The browser process ending takes every view with it: the environment is made again and each
// window gets a new view at the address it showed. An environment or a view that cannot be made
// leaves a window that would stay white, so the user is told what failed and the program ends.
#include <windows.h>

#include <string>

#include "platform/win32/web_view.h"
#include "base/log.h"
#include "platform/win32/web_view_host.h"
#include "platform/win32/wide_text.h"
#include "url/percent_encoding.h"

namespace pellora::platform::win32 {
namespace {

namespace wv = webview2;
namespace api = pellora::webview2_api;

constexpr ULONGLONG kRepeatedFailureMs = 60 * 1000;
constexpr char kErrorPagePath[] = "/error.html";
// The runtime is installed but could not make what the windows need.
constexpr int kExitRuntimeFailed = 4;

// As a query value, encoded as a URL component, so the error page reads back the same text.
std::string query_value(const std::string& text) {
  std::string out;
  url::append_encoded<url::COMPONENT_SET>(out, text);
  return out;
}

void tell_and_exit(App& app, const std::string& what, const std::string& error) {
  if (app.exiting) return;
  const WebViewEnvironment& shared = *app.native->web_environment;
  const std::string product = app.config.display_name.value_or(app.config.identifier);
  const std::string text = product + " cannot show its windows: " + what +
                           ".\n\nUser data folder: " + to_utf8(shared.settings.user_data_folder) +
                           "\nError: " + error;
  log_message(text);
  Window* main = main_window(app);
  MessageBoxW(main ? main->hwnd : nullptr, to_wide(text).c_str(), to_wide(product).c_str(),
              MB_OK | MB_ICONERROR);
  core::request_exit(app, kExitRuntimeFailed);
}

bool show_error_page(App& app, WebViewHost& host, api::ICoreWebView2& view,
                     const std::string& address) {
  if (!app.local_content || !find_local_asset(*app.local_content, kErrorPagePath)) return false;
  auto parsed = url::parse(address);
  const std::string host_name = parsed ? parsed->hostname() : address;
  host.error_page_for = address;
  host.error_page_address = local_address(kErrorPagePath) + "?address=" + query_value(address) +
                            "&host=" + query_value(host_name) + "&reason=crash";
  view.Navigate(to_wide(host.error_page_address).c_str());
  return true;
}

void on_render_failure(App& app, WebViewHost& host, api::ICoreWebView2& view) {
  const ULONGLONG now = GetTickCount64();
  const bool again = host.last_render_failure_ms != 0 &&
                     now - static_cast<ULONGLONG>(host.last_render_failure_ms) < kRepeatedFailureMs;
  host.last_render_failure_ms = static_cast<std::int64_t>(now);
  const std::string address = host.error_page_for.empty() ? host.address : host.error_page_for;
  if (again && !address.empty()) {
    report(host.label, "its page's renderer failed again within a minute");
    if (show_error_page(app, host, view, address)) return;
  }
  report(host.label, "its page's renderer failed; reloading " + address);
  view.Reload();
}

// Every window gets a new view, at the address it showed, in a new environment.
void restart_browser(App& app) {
  WebViewEnvironment& shared = *app.native->web_environment;
  if (!shared.environment) return;  // under way already: each view reports the same end
  log_message("the WebView2 Runtime's browser process ended; starting it again");
  shared.environment = {};
  App* owner = &app;
  for (Window* window : live_windows(app)) {
    if (!window->web_view) continue;
    WebViewHost& host = *window->web_view;
    host.controller = {};
    host.view = {};
    host.pending.clear();
    host.failure_actions.clear();
    const std::string address = host.error_page_for.empty() ? host.address : host.error_page_for;
    host.error_page_for.clear();
    host.error_page_address.clear();
    host.last_render_failure_ms = 0;
    host.for_request = false;  // its page is its own now, no request's
    if (!address.empty()) {
      when_ready(host,
                 [address](api::ICoreWebView2& view) { view.Navigate(to_wide(address).c_str()); });
    }
    std::weak_ptr<WebViewHost> weak = window->web_view;
    shared.waiting.push_back([owner, weak] {
      if (auto live = weak.lock()) create_controller(*owner, live);
    });
  }
  begin_environment(app);
}

// A runtime updated while the program runs keeps serving it: the running browser process stays
// on the version it started with, and the next start loads the new one, so nothing the user has
// open is closed or reloaded for it.
void watch_runtime_updates(api::ICoreWebView2Environment& environment) {
  EventRegistrationToken token{};
  environment.add_NewBrowserVersionAvailable(
      handler<api::ICoreWebView2NewBrowserVersionAvailableEventHandler,
              api::ICoreWebView2Environment*, IUnknown*>([](api::ICoreWebView2Environment*,
                                                            IUnknown*) {
        log_message("a newer WebView2 Runtime is installed; it is used from the next start");
        return S_OK;
      }).get(),
      &token);
}

}  // namespace

void begin_environment(App& app) {
  WebViewEnvironment& shared = *app.native->web_environment;
  const unsigned generation = ++shared.generation;
  shared.failure.reset();
  App* owner = &app;
  Status started =
      wv::create_environment(shared.install, shared.settings, [owner, generation](auto result) {
        WebViewEnvironment& now = *owner->native->web_environment;
        if (generation != now.generation) return;
        if (!result) {
          now.failure = result.error();
          tell_and_exit(*owner, "the WebView2 Runtime could not create its environment",
                        result.error());
          return;
        }
        now.environment = *result;
        watch_runtime_updates(*now.environment.get());
        auto waiting = std::move(now.waiting);
        for (auto& create : waiting) create();
      });
  if (!started) {
    shared.failure = started.error();
    // Told once the loop runs, which shows the box and ends with the status.
    post_task(app, [error = started.error()](App& same_app) {
      tell_and_exit(same_app, "the WebView2 Runtime could not create its environment", error);
    });
  }
}

void web_view_failed(App& app, WebViewHost& host, HRESULT result) {
  report(host.label, "the runtime could not create it: " + hresult_text(result));
  if (host.for_request) {
    // The page's request ends without a window; the runtime opens none of its own.
    auto actions = std::move(host.failure_actions);
    for (auto& action : actions) action();
    post_task(app, [label = host.label](App& same_app) {
      if (find_window(same_app, label)) (void)request_close(same_app, label);
    });
    return;
  }
  tell_and_exit(
      app,
      "the WebView2 Runtime could not create the web view of the window \"" + host.label + "\"",
      hresult_text(result));
}

bool own_error_page(const WebViewHost& host, const std::string& uri) {
  return !host.error_page_address.empty() && uri == host.error_page_address;
}

void watch_runtime_processes(App& app, WebViewHost& host, api::ICoreWebView2& view) {
  App* owner = &app;
  const std::string label = host.label;
  EventRegistrationToken token{};
  // The address each new document has: where the window comes back to after a failure.
  view.add_ContentLoading(handler<api::ICoreWebView2ContentLoadingEventHandler, api::ICoreWebView2*,
                                  IUnknown*>([owner, label](api::ICoreWebView2* sender, IUnknown*) {
                            Window* window = find_window(*owner, label);
                            LPWSTR source = nullptr;
                            if (!window || !window->web_view || FAILED(sender->get_Source(&source)))
                              return S_OK;
                            const std::string address = to_utf8(wv::take_string(source));
                            WebViewHost& shown = *window->web_view;
                            if (own_error_page(shown, address)) return S_OK;
                            shown.address = address;
                            shown.error_page_for.clear();
                            shown.error_page_address.clear();
                            return S_OK;
                          }).get(),
                          &token);

  view.add_ProcessFailed(
      handler<api::ICoreWebView2ProcessFailedEventHandler, api::ICoreWebView2*,
              api::ICoreWebView2ProcessFailedEventArgs*>(
          [owner, label](api::ICoreWebView2* sender,
                         api::ICoreWebView2ProcessFailedEventArgs* args) {
            api::ProcessFailedKind kind = api::kBrowserProcessExited;
            args->get_ProcessFailedKind(&kind);
            report(label,
                   "a process of the runtime failed (kind " + std::to_string(int(kind)) + ")");
            Window* window = find_window(*owner, label);
            if (!window || !window->web_view) return S_OK;
            switch (kind) {
              case api::kBrowserProcessExited:
                // Once this handler has returned: the runtime is still telling the other views.
                post_task(*owner, [](App& same_app) { restart_browser(same_app); });
                break;
              case api::kRenderProcessExited:
              case api::kRenderProcessUnresponsive:
                on_render_failure(*owner, *window->web_view, *sender);
                break;
              default:
                // A frame's renderer, the GPU or a utility process: the runtime brings them back.
                break;
            }
            return S_OK;
          })
          .get(),
      &token);
}

}  // namespace pellora::platform::win32
