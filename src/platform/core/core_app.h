#pragma once
// The application and window records behind the platform handles, the same for every backend:
// what was registered and built from, the windows, the bridge, the menu and its handlers, the
// window-state tracker, the event loop's progress and the opener's circumstances. Each owns the
// toolkit's part (`native`), which each backend defines for itself (platform/core/native.h).
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/app.h"
#include "platform/bridge/bridge.h"
#include "platform/core/bridge_transport.h"
#include "platform/local_content.h"
#include "platform/opener/launch_gate.h"
#include "platform/window_state/tracker.h"

namespace pellora::platform {

struct NativeApp;     // the backend's own part of the application
struct NativeWindow;  // the backend's own part of a window

// One window and its web view, from its build until the window is destroyed (App::windows).
struct Window {
  std::string label;
  NavigationHandler on_navigation;
  NavigationRefusedHandler on_navigation_refused;
  NewWindowHandler on_new_window;
  PermissionHandler on_permission;
  // Made by the backend's native::build_window; freed by the function the backend gives with it.
  std::unique_ptr<NativeWindow, void (*)(NativeWindow*)> native{nullptr, nullptr};
};

struct App {
  AppBuilder registered;
  ShellConfig config;
  acl::PermissionTable permissions;
  const LocalContent* local_content = nullptr;
  std::string version;
  StateRegistry registry;
  std::unique_ptr<bridge::Bridge> bridge;  // made at build, from what was registered

  std::vector<std::unique_ptr<Window>> windows;  // in build order
  std::optional<Menu> menu;
  std::vector<std::function<void(App&, const std::string&)>> menu_handlers;
  // Set when the window-state facility is registered: what is known of every tracked window.
  std::optional<window_state::WindowStateTracker> window_state;
  // Builds the main window again for a second start (on_main_window_missing).
  std::function<void(App&)> main_window_missing;

  std::function<void(App&, RunEventKind)> on_run_event;
  std::atomic<bool> loop_running{false};
  std::atomic<bool> loop_ended{false};
  bool exiting = false;
  int exit_status = 0;

  // Set while a window's handler decides on a page's navigation or new-window request: an address
  // it hands to the default handler is judged by these circumstances.
  std::optional<opener::LaunchCircumstances> launch_context;
  std::int64_t last_unprompted_launch = 0;  // microseconds of a monotonic clock
  std::int64_t consumed_activation = 0;     // the input that opened a page's window or address

  // Made by the backend's native::init_app; freed by the function the backend gives with it.
  std::unique_ptr<NativeApp, void (*)(NativeApp*)> native{nullptr, nullptr};
};

namespace core {

// Tells the run-event handler, when there is one.
void announce(App& app, RunEventKind kind);
// Runs the setup hook once the configured windows exist, from the event loop. A failure is
// reported and ends the loop with status 1; otherwise Ready is announced.
void run_setup(App& app);
// Announces the exit request, saves the window state, announces the exit and ends the loop;
// runs once.
void request_exit(App& app, int status);
// A window's close was asked for (its close button, the menu, request_close): the window-event
// handler hears of it; the shell never cancels a close.
void window_close_requested(App& app, const std::string& label);
// The window is gone and its record with it: the window-event handler hears of it, and the last
// window's end ends the program.
void window_destroyed(App& app, const std::string& label);
// The windows whose toolkit part exists, in build order (a window being built has none yet).
std::vector<NativeWindow*> live_windows(App& app);
// The toolkit part of the live window with the label, or null.
NativeWindow* find_native_window(App& app, std::string_view label);
// The window a bridge query of the window or web-view facility is about: the one named by its
// "label" argument, else the caller's.
std::string target_label(const bridge::FacilityCall& call);

// ---- the bridge's calls (bridge_calls.cpp) ----
// A call as the engine reports it: the request's Origin header (unset without one), its method,
// the path of its bridge address, and a reader of its body (read_call_body).
struct CallRequest {
  std::optional<std::string> origin;
  std::string method;
  std::string path;
  std::function<Result<std::string>()> read_body;
};
// The bridge's Arrival of a call from the web view of `window` (null when the engine names no web
// view of this application's).
bridge::Arrival call_arrival(App& app, const Window* window, CallRequest request);
// Admits, reads and dispatches the call; `respond` gets the transport's response exactly once, on
// the event-loop thread (later, when a facility answers later).
void receive_call(App& app, const Window* window, CallRequest request,
                  std::function<void(CallResponse)> respond);
// The listeners the page of the web view registered end with its document: a new document, or
// the view's end, has not asked for them.
void forget_listeners(App& app, std::string_view label);

// ---- window state (window_state.cpp) ----
// Opens the tracker when the window-state facility is registered; at build, once the toolkit is up.
void open_window_state(App& app);
// Whether the window with the label is tracked: only such a window is restored and reported on.
bool is_tracked(const App& app, std::string_view label);
// For a window that is built, sized and placed from its entry and not shown yet: puts its saved
// geometry back (native::apply_geometry) when it is tracked and has one. Returns whether it is to
// be shown: the configured visibility, or a saved one that shows a window the entry keeps hidden.
bool restore_window(App& app, NativeWindow& window, std::string_view label,
                    bool configured_visible);
// The toolkit reports that the window moved, resized or changed state: a tracked window's geometry
// as the toolkit reads it now (native::read_geometry) is remembered.
void window_geometry_changed(App& app, std::string_view label);
// The toolkit reports that the program hid the window while it lives (not that it is closing).
void window_hidden(App& app, std::string_view label);
// Before a save: the tracker learns where every live tracked window is now.
void capture_window_state(App& app);

// The user chose the item in the menu of the window with the label (or used its shortcut there).
void choose_menu_item(App& app, std::string_view window_label, const MenuItem& item);

}  // namespace core
}  // namespace pellora::platform
