#pragma once
// The script bridge as the application owns it: the dispatcher with every facility's commands and
// the shell's own, the listeners pages registered, the page-side script and the delivery of events.
// A backend adds only its transport: it reports each call as the engine saw it (Arrival) and sends
// back what `receive` answers, and the parts in backend.h.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "platform/app.h"
#include "platform/bridge/backend.h"
#include "platform/bridge/dispatch.h"
#include "platform/bridge/event_hub.h"

namespace pellora::platform::bridge {

struct Bridge {
  Dispatcher dispatcher;
  std::shared_ptr<EventHub> hub = std::make_shared<EventHub>();
  std::function<bool(App& app, std::string_view webview, const std::string& script)> run_in_webview;
};

// The bridge for an application: the builder's own commands, `facilities` (facility_list.h), the
// event facility, and the backend's window and web-view commands and list of unsupported ones.
// The table must outlive the bridge.
std::unique_ptr<Bridge> make_bridge(const AppBuilder& registered,
                                    const acl::PermissionTable& permissions,
                                    std::map<std::string, FacilityCommands, std::less<>> facilities,
                                    BackendParts backend);

// Whether the permission table admits any call from remote content. Without such a grant only
// local content may call, and a backend keeps the page side out of every remote frame.
bool admits_remote_callers(const acl::PermissionTable& table);

// The page side (bridge.js): injected into every frame that may call, at document start, ahead of
// every other script. It calls through fetch() POSTs to BRIDGE_ENDPOINT.
std::string_view page_script();
inline constexpr std::string_view BRIDGE_SCHEME = "pellora-ipc";
// The page-side call function as a script expression, invoke(command, args) -> Promise; page
// scripts of the facilities (the URL opener's) are called with it.
inline constexpr std::string_view INVOKE_EXPRESSION = "window.__pellora_ipc";

// One call as the engine reports it; nothing in it comes from what the page says about itself.
struct Arrival {
  std::optional<std::string> origin;  // the request's Origin header; unset when there is none
  std::string method;                 // "POST", "OPTIONS", ...
  std::string path;                   // the path of the bridge address, naming the command
  // The window and web view whose page made the call; unset when the engine names none of this
  // application's.
  std::optional<std::string> window, webview;
  // The address of the document that web view shows (committed, not still loading); empty before
  // the first document commits.
  std::string shown_address;
  // Reads the call's body; called only once the command has been admitted.
  std::function<Result<std::string>()> read_body;
};

// What the transport sends back: a refusal fails the request itself (the page's fetch() rejects);
// a response carries an HTTP status, a content type and a body.
struct Answer {
  bool refused = false;
  unsigned status = 200;
  std::string reason;
  std::string content_type;
  std::string body;
};

// Admits, reads and dispatches one call; `respond` is called exactly once, on the event-loop
// thread.
void receive(App& app, Bridge& bridge, Arrival arrival, std::function<void(Answer)> respond);

// Sends an event to the listeners of `label` (of every web view when unset); event-loop thread.
void deliver_event(App& app, Bridge& bridge, const std::string& event,
                   std::optional<std::string> label, const nlohmann::json& payload);

}  // namespace pellora::platform::bridge
