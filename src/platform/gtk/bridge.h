#pragma once
// The script bridge on WebKitGTK. Pages call native code with fetch() POSTs to the bridge scheme;
// the caller's origin comes from the engine-set Origin header and its window from the web view
// that made the request, never from anything the page sends. See bridge.js for the page side.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/bridge/event_hub.h"
#include "platform/gtk/gtk_app.h"

namespace pellora::platform::gtk {

inline constexpr const char* BRIDGE_SCHEME = "pellora-ipc";

// Registers the bridge scheme on a web context; call it for every context as it is made, before
// a web view uses it. The scheme is secure, so https pages may call it without mixed-content
// blocking, and CORS-enabled, so fetch() may reach it.
void install_bridge(App& app, WebKitWebContext* context);

// The page-side script (bridge.js): inject it into every frame of every web view at document
// start, ahead of every other script.
std::string bridge_page_script();

// The page-side call function as a script expression, invoke(command, args) -> Promise; page
// scripts of the facilities (the URL opener's) are called with it.
std::string bridge_invoke_expression();

// The listeners registered through the bridge (event-loop thread only).
bridge::EventHub& event_hub(App& app);

// Delivers an event to the listeners of `label` (every web view when unset); event-loop thread.
void deliver_event(App& app, const std::string& event, std::optional<std::string> label,
                   const nlohmann::json& payload);

// Drops a web view's listeners when it commits a new document or goes away (events.cpp). Safe to
// call for every call the view makes; it connects once.
void watch_listeners(App& app, WebKitWebView* view, const std::string& label);

// The window and web-view facilities (bridge_window.cpp).
bridge::FacilityHandler window_facility();
bridge::FacilityHandler webview_facility();

}  // namespace pellora::platform::gtk
