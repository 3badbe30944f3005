#pragma once
// The records behind each window's web view and the runtime's environment, shared by the files
// that serve them: web_view.cpp (creation, the page's events), runtime_recovery.cpp (failures of
// the runtime's processes and of creation), page_keys.cpp (keys between the menu and the page).
// Only win32/*.cpp include this.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/win32/webview2/environment_loader.h"
#include "platform/win32/win32_app.h"

namespace pellora::platform::win32 {

struct WebViewEnvironment {
  webview2::RuntimeInstall install;
  webview2::EnvironmentSettings settings;
  webview2::ComRef<pellora::webview2_api::ICoreWebView2Environment> environment;
  std::optional<std::string> failure;
  std::vector<std::function<void()>> waiting;  // windows built before the environment was ready
  // Counts the environments made; a view of an earlier one belongs to a browser process that ended.
  unsigned generation = 0;
};

struct WebViewHost {
  std::string label;
  HWND hwnd = nullptr;
  bool for_request = false;  // built for a page's new-window request: its view goes to the runtime
  std::vector<std::string> main_frame_scripts;
  webview2::ComRef<pellora::webview2_api::ICoreWebView2Controller> controller;
  // Set once the view's scripts are in place; what is asked of the page waits for it.
  webview2::ComRef<pellora::webview2_api::ICoreWebView2> view;
  std::vector<std::function<void(pellora::webview2_api::ICoreWebView2&)>> pending;
  std::vector<std::function<void()>> failure_actions;  // when the view cannot be created
  // What the window showed last, and the address its error page stands in for.
  std::string address;
  std::string error_page_for;
  std::string error_page_address;           // the error page's own address while it is shown
  std::int64_t last_render_failure_ms = 0;  // of the steady clock; 0: none yet
  bool zoom_control = false;                // the entry's zoom keys (Ctrl with +, -, 0, wheel)
};

template <class Handler, class... Args>
webview2::ComRef<Handler> handler(std::type_identity_t<std::function<HRESULT(Args...)>> function) {
  return webview2::ComRef<Handler>::adopt(
      new webview2::FunctionHandler<Handler, Args...>(std::move(function)));
}

// web_view.cpp
void report(const std::string& label, const std::string& what);
// The filters that bring the local content and the bridge's requests to our handler.
void add_resource_filters(pellora::webview2_api::ICoreWebView2& view);
// Creates the window's view in the current environment.
void create_controller(App& app, const std::shared_ptr<WebViewHost>& host);
// Runs `action` when the view cannot be created, unless it exists already.
void when_failed(WebViewHost& host, std::function<void()> action);

// runtime_recovery.cpp
// Starts creating the environment from the settings kept in app.web_environment; the windows
// waiting for it get their views once it is there.
void begin_environment(App& app);
// The window's view could not be created: a pop-up ends its request and closes; any other window
// is of no use, so the user is told and the program ends.
void web_view_failed(App& app, WebViewHost& host, HRESULT result);
// Whether `uri` is the error page the program itself sent the window to.
bool own_error_page(const WebViewHost& host, const std::string& uri);
// Keeps the window's address and answers the failures of the runtime's processes.
void watch_runtime_processes(App& app, WebViewHost& host,
                             pellora::webview2_api::ICoreWebView2& view);

// page_keys.cpp
// The menu's shortcuts while the page has the focus: the runtime hands them over as accelerator
// keys, never through our message loop.
void route_accelerator_keys(App& app, const std::string& label,
                            pellora::webview2_api::ICoreWebView2Controller& controller);

}  // namespace pellora::platform::win32
