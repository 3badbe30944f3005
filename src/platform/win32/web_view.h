#pragma once
// The WebView2 web view of each window (web_view.cpp). Only win32/*.cpp include this.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/app.h"

namespace pellora::webview2_api {
struct ICoreWebView2;
struct ICoreWebView2Environment;
struct ICoreWebView2WebResourceRequestedEventArgs;
}  // namespace pellora::webview2_api

namespace pellora::platform {
struct App;
struct NativeWindow;  // win32_app.h
namespace win32 {

using Window = NativeWindow;
struct WebViewHost;         // one window's view, and what waits for it
struct WebViewEnvironment;  // the runtime's environment, shared by every window

// Finds the installed runtime and starts creating the environment. Without a runtime the user is
// told so, and the answer is that the start ends, with the status of a program that found none.
std::optional<StartEnded> start_web_environment(App& app);
// Gives the window its web view: created once the environment is there; the window's start
// address (unless it was built for a page's new-window request) is loaded once the view exists.
void host_web_view(App& app, Window& window, const WindowBuilder& builder);
// Runs `action` on the view now, or once it exists.
void when_ready(WebViewHost& host,
                std::function<void(pellora::webview2_api::ICoreWebView2&)> action);
// Runs a script in the page the view shows now; false when the view does not exist yet.
bool run_script_now(WebViewHost& host, const std::string& script);
// The view fills the window's client area.
void fit_web_view(WebViewHost& host);
void close_web_view(WebViewHost& host);
// The page takes the keyboard focus (the window was activated or given the focus).
void focus_web_view(WebViewHost& host);
// The window moved: the runtime's own pop-ups (drop-downs, the find bar) follow it.
void web_view_moved(WebViewHost& host);
// Edit's items act on the page's focused field as their keys would (page_keys.cpp).
void send_edit_keys(Window& window, PredefinedKind kind);

// bridge.cpp: the script bridge's transport.
// Whether a requested address is the bridge's (its scheme, in any case).
bool is_bridge_address(std::wstring_view uri);
// The address of the document the window's view shows.
std::string shown_address(Window& window);
// Answers a request to the bridge's scheme from the web view of window `label`: now, or later
// under the event's deferral.
void answer_bridge_call(App& app, const std::string& label,
                        pellora::webview2_api::ICoreWebView2Environment& environment,
                        pellora::webview2_api::ICoreWebView2WebResourceRequestedEventArgs& args);

}  // namespace win32
}  // namespace pellora::platform
