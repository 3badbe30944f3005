#pragma once
// An in-memory desktop shell facility for unit tests. It implements every function of
// platform/app.h without any window system: it records what the shell asked for (registrations in
// order, windows with the builder they were made from, navigations, scripts, opened addresses,
// posted tasks, emitted events, the menu) and lets a test run posted tasks, fire menu events and
// drive the event loop on demand. It answers no window or web-view queries of the script bridge:
// it has no windows to measure. Link `pellora_platform_memory` in place of the GTK backend.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/app.h"
#include "platform/bridge/bridge.h"

namespace pellora::platform {

namespace memory {

struct Window {
  WindowBuilder builder;  // as the shell handed it over
  bool open = true;
  std::vector<std::string> navigations;  // serialised targets of navigate()
  std::vector<std::string> scripts;      // eval_script()
  int close_requests = 0;
};

struct EmittedEvent {
  std::string label, event;
  nlohmann::json payload;
};

// Failures a test can ask for; unset means success.
struct Faults {
  std::optional<std::string> build;              // build() fails with this text
  std::optional<std::string> build_window;       // every build_window() fails
  std::optional<std::string> set_app_menu;       // set_app_menu() fails
  std::optional<std::string> open_url;           // open_url() fails
  std::optional<std::string> save_window_state;  // save_window_state() fails
};

struct Options {
  Faults faults;
  // What app_config_dir() answers; unset: the folder cannot be determined.
  std::optional<std::string> config_dir;
  // Runs inside run_event_loop after the setup sequence and the tasks it posted, before the
  // loop announces ExitRequested and Exit.
  std::function<void(App&)> while_running;
  // Set: build() makes the application record but answers that the start ends with this, as a
  // backend does for a second start or without what its windows need.
  std::optional<StartEnded> start_ends;
};

}  // namespace memory

struct App {
  AppBuilder registered;
  ShellConfig config;  // a copy: tests may build from a temporary record
  acl::PermissionTable permissions;
  std::optional<RgbaImage> default_icon;
  std::string version;
  memory::Options options;
  StateRegistry state;
  std::unique_ptr<bridge::Bridge> bridge;  // made at build (and by make_app), as the real one's

  // Every call into the facility after build, in order, e.g. "build_window main",
  // "set_app_menu", "on_menu_event", "navigate main https://...", "save_window_state".
  std::vector<std::string> calls;
  std::vector<memory::Window> windows;  // in build order; closed ones stay with open == false
  std::vector<std::string> opened_urls;
  std::vector<std::function<void(App&)>> tasks;  // posted and not yet run
  std::vector<memory::EmittedEvent> events;
  // Scripts the bridge ran in a web view's page (event deliveries): web-view label and script.
  std::vector<std::pair<std::string, std::string>> page_scripts;
  std::optional<Menu> menu;
  std::vector<std::function<void(App&, const std::string&)>> menu_handlers;
  // on_main_window_missing()
  std::function<void(App&)> main_window_missing;
  std::vector<RunEventKind> run_events;    // announced by run_event_loop, in order
  int window_state_saves = 0;              // successful and failed attempts
  std::optional<std::string> setup_error;  // the text run_event_loop printed
};

namespace memory {

// Options for the next build() (and for make_app); reset to defaults after each build().
Options& next_options();
// The application made by the most recent build() or make_app(), or null.
App* last_app();
// An application built directly from a configuration, for tests of code that runs after build.
App& make_app(const ShellConfig& config, Options options = {});

// Runs the posted tasks (also those they post) until none is left; returns how many ran.
int run_tasks(App& app);
// Delivers a menu event to every registered menu handler.
void fire_menu_event(App& app, const std::string& id);
// What a second start of the program asks of this one, as the backends do it: the main window
// (the first configured one) is built again by the registered handler when it is gone.
void hand_over_second_start(App& app);
// Delivers a window event to the registered window-event handler.
void fire_window_event(App& app, const WindowEvent& event);
// The open window with the label, or null.
Window* find_window(App& app, std::string_view label);

}  // namespace memory
}  // namespace pellora::platform
