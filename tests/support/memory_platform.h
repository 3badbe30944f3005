#pragma once
// An in-memory toolkit for unit tests: it implements platform/core/native.h without any window
// system, so the application and its windows are the desktop core's, exactly as on the real
// backends, and every function of platform/app.h is the core's. What the core asks of the toolkit
// is recorded (memory::record): the calls in order, every window with the builder it was made
// from, its loads and scripts, the addresses handed to the default handler, the scripts the bridge
// ran in pages, the run events. Its windows sit on one pretend screen with the geometry they were
// placed at or given back, which the window state reads. Posted tasks wait for memory::run_tasks
// or the event loop. It answers no window or web-view queries of the script bridge. Link
// `pellora_platform_memory` in place of a backend.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/app.h"
#include "platform/core/core_app.h"
#include "platform/window_state/geometry.h"

namespace pellora::platform {

// A window's toolkit part: what it was built from and what was asked of it while it lived.
struct NativeWindow {
  WindowBuilder builder;                  // as the core handed it over
  std::vector<std::string> navigations;   // serialised targets of the loads
  std::vector<std::string> scripts;       // scripts run in its page
  window_state::WindowGeometry geometry;  // where it is and how large its page area is
  bool shown = false;                     // on the pretend screen
};

namespace memory {

using Window = NativeWindow;

// The one screen the in-memory windows are placed on.
constexpr std::int32_t SCREEN_WIDTH = 1600, SCREEN_HEIGHT = 1200;

// Failures of the toolkit a test can ask for; unset means success.
struct Faults {
  std::optional<std::string> init;          // opening the toolkit (so build) fails with this text
  std::optional<std::string> build_window;  // every window's toolkit part fails to build
  std::optional<std::string> apply_menu;    // the menu bars refuse the menu
  std::optional<std::string> open_url;      // the default handler cannot be started
};

// How the toolkit behaves; a test may change them on a built application (memory::record).
struct Options {
  Faults faults;
  // The system's per-user configuration folder, already joined with the identifier; unset: the
  // system cannot say where it is.
  std::optional<std::string> config_dir;
  // Runs inside the event loop once the tasks that setup left are done, before the loop ends the
  // way a user closing the program ends it.
  std::function<void(App&)> while_running;
  // The event loop waits for tasks posted from any thread until something ends it, as a real
  // loop does, instead of ending once idle.
  bool run_until_quit = false;
  // Set: opening the toolkit answers that the start ends with this, as a backend does for a second
  // start or without what its windows need; the application (last_app) stays to be read.
  std::optional<StartEnded> start_ends;
};

struct Record {
  Options options;
  // Each toolkit call, in order: "build_window main", "load main https://...", "run_script main",
  // "close main", "apply_menu", "run_window_command main Undo" (the kind's default label),
  // "open https://...", "read_geometry main", "quit_loop 0".
  std::vector<std::string> calls;
  std::vector<WindowBuilder> built;  // every window whose toolkit part was built, in order
  std::vector<std::string> opened_urls;
  // Scripts the bridge ran in a web view's page (event deliveries): web-view label and script.
  std::vector<std::pair<std::string, std::string>> page_scripts;
  std::vector<RunEventKind> run_events;  // announced by the core's event loop, in order
};

// Options for the next build() (and make_app); reset to defaults by each build.
Options& next_options();
// The application made by the most recent build() or make_app() that opened the toolkit, or null.
App* last_app();
// An application built by the core from a configuration (one without an identifier gets
// "com.pellora.test", as build needs one), for tests of code that runs after build.
App& make_app(const ShellConfig& config, Options options = {});

Record& record(App& app);
// Runs the posted tasks (also those they post) until none is left; returns how many ran.
int run_tasks(App& app);
std::size_t pending_tasks(App& app);
// Delivers a menu event to every registered menu handler, as a click on an own item does.
void fire_menu_event(App& app, const std::string& id);
// What a second start of the program asks of this one, as the backends do it: the main window
// (the first configured one) is built again by the registered handler when it is gone.
void hand_over_second_start(App& app);
// The live window with the label, or null.
Window* find_window(App& app, std::string_view label);

}  // namespace memory
}  // namespace pellora::platform
