#pragma once
// What a toolkit supplies to the desktop core. The core (platform/core/*.cpp) defines every
// function of platform/app.h once, checks the loop thread there, and calls these for what only the
// toolkit can do. A backend defines `struct NativeApp`, `struct NativeWindow` and these functions,
// nothing of app.h.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/core_app.h"

namespace pellora::platform::native {

// ---- the application ----------------------------------------------------------------------------

// Called by build once the shared part is filled in, on the thread that will run the loop: opens
// the toolkit, makes app.native and whatever every window needs before the first one is built.
// Answers how this start ends instead when it ends here (another program of the user's took it
// over, or the system lacks what every window needs and the user has been told); unset when the
// application goes on to its event loop.
Result<std::optional<StartEnded>> init_app(App& app, const BuildInputs& inputs);
// Called by run_event_loop before the configured windows are built.
void prepare_loop(App& app);
// Has core::run_setup run from the event loop once it runs.
void queue_setup(App& app);
// Runs the event loop until quit_loop; returns at once when the loop was quit before it ran.
void run_loop(App& app);
// Ends the event loop with the status.
void quit_loop(App& app, int status);
// Called after the setup hook has run, whatever it answered.
void setup_ran(App& app);
// Queues the task on the event loop (any thread); false when the loop cannot take it.
bool post(App& app, std::function<void()> task);
// The per-user configuration folder joined with the identifier; unset when the system cannot say.
std::optional<std::string> config_dir(App& app, const std::string& identifier);

// ---- windows ------------------------------------------------------------------------------------
// The core has checked the thread, and for the functions that name a window, that it exists.

// Builds the toolkit's part of `window` (its label and handlers set, already in App::windows,
// which it leaves on failure): makes window.native first, so that the window is found from then on.
Status build_window(App& app, Window& window, WindowBuilder builder);
Status load(App& app, std::string_view label, const url::Url& target);
// As eval_script: a window without a live page of its own loads its address again instead.
Status run_script(App& app, std::string_view label, std::string_view script);
// The window's ordinary close, as its close button asks for it.
void close(App& app, std::string_view label);
// A predefined menu item's work in the window: About, the Edit commands on the page's focused
// field, Fullscreen, Minimize and Maximize.
void run_window_command(App& app, std::string_view label, PredefinedKind kind);

// The address of the document the window's web view shows (committed, not still loading); empty
// before the first document commits. Told to the bridge with each call of the page.
std::string shown_address(App& app, NativeWindow& window);

// For core::desktop_backend_parts: the toolkit's answers to the bridge's window and web-view
// facilities (core/window_facility.h has the helpers that find the window a query is about).
bridge::FacilityCommands window_commands();
bridge::FacilityCommands webview_commands();
// Runs the script in the page the window's web view shows now, if it shows one (never reloads);
// false when there is no such page.
bool run_script_now(App& app, NativeWindow& window, const std::string& script);

// ---- menu ---------------------------------------------------------------------------------------

// app.menu has just been set (a checked menu): every window's menu bar shows it, and a window made
// before it keeps its page area. A failure leaves the menu that was there before in app.menu.
Status apply_menu(App& app);

// ---- opener -------------------------------------------------------------------------------------

// Microseconds of the clock the backend's input times are taken from.
std::int64_t monotonic_microseconds();
// Hands a well-formed address to the system's default handler for its scheme.
Status open_with_default_handler(App& app, const std::string& address);

// ---- window state -------------------------------------------------------------------------------

// The window's geometry as it is now, its size the page area's; unset while it is not on screen or
// its close is under way, so a closing window keeps the state it had while it was open.
std::optional<window_state::WindowGeometry> read_geometry(App& app, NativeWindow& window);
// Puts saved geometry on a window that is not shown yet: decorations, size and place (fitted onto
// a connected monitor), maximized and full screen. It neither shows nor hides the window.
void apply_geometry(App& app, NativeWindow& window, const window_state::WindowGeometry& geometry);

}  // namespace pellora::platform::native
