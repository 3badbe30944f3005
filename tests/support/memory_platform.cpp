#include "memory_platform.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/bridge/backend.h"
#include "platform/core/native.h"
#include "platform/core/requested_place.h"
#include "platform/menu.h"

namespace pellora::platform {

struct NativeApp {
  memory::Record record;
  // Any thread may post; the tasks run on the thread that runs them (the loop's, in tests).
  std::mutex tasks_mutex;
  std::condition_variable task_posted;
  std::deque<std::function<void()>> tasks;
  bool loop_quit = false;
};

namespace {

memory::Options& pending_options() {
  static memory::Options options;
  return options;
}

App*& latest_app() {
  static App* app = nullptr;
  return app;
}

NativeApp& native_of(App& app) { return *app.native; }

void note(App& app, std::string call) { native_of(app).record.calls.push_back(std::move(call)); }

// Takes the next posted task off the queue, outside the lock so that it may post again.
std::function<void()> next_task(App& app) {
  NativeApp& native = native_of(app);
  std::lock_guard lock(native.tasks_mutex);
  if (native.tasks.empty()) return {};
  std::function<void()> task = std::move(native.tasks.front());
  native.tasks.pop_front();
  return task;
}

// The loop's turn: tasks run until none is left or the loop was quit.
void run_until_idle(App& app) {
  while (!native_of(app).loop_quit) {
    std::function<void()> task = next_task(app);
    if (!task) return;
    task();
  }
}

}  // namespace

namespace memory {

Options& next_options() { return pending_options(); }

App* last_app() { return latest_app(); }

App& make_app(const ShellConfig& config, Options options) {
  ShellConfig complete = config;
  if (complete.identifier.empty()) complete.identifier = "com.pellora.test";
  pending_options() = std::move(options);
  BuildInputs inputs;
  inputs.config = &complete;
  Result<BuildOutcome> built = build(make_builder(), std::move(inputs));
  if (!built) throw std::runtime_error("the in-memory application was not built: " + built.error());
  if (!std::holds_alternative<App*>(*built)) throw std::runtime_error("the start ended at build");
  return *std::get<App*>(*built);
}

Record& record(App& app) { return native_of(app).record; }

int run_tasks(App& app) {
  int ran = 0;
  while (std::function<void()> task = next_task(app)) {
    task();
    ++ran;
  }
  return ran;
}

std::size_t pending_tasks(App& app) {
  NativeApp& native = native_of(app);
  std::lock_guard lock(native.tasks_mutex);
  return native.tasks.size();
}

void fire_menu_event(App& app, const std::string& id) {
  MenuItem chosen;
  chosen.id = id;
  if (app.menu) {
    for (const Submenu& submenu : app.menu->submenus) {
      for (const MenuItem& item : submenu.items) {
        if (!item.predefined && item.id == id) chosen = item;
      }
    }
  }
  const std::string in = app.windows.empty() ? std::string() : app.windows.front()->label;
  core::choose_menu_item(app, in, chosen);
}

void hand_over_second_start(App& app) {
  if (app.config.windows.empty() || find_window(app, app.config.windows.front().label)) return;
  if (app.main_window_missing && !app.exiting) app.main_window_missing(app);
}

Window* find_window(App& app, std::string_view label) {
  return core::find_native_window(app, label);
}

}  // namespace memory

namespace native {

Result<std::optional<StartEnded>> init_app(App& app, const BuildInputs&) {
  app.native = {new NativeApp(), [](NativeApp* part) { delete part; }};
  memory::Options& options = native_of(app).record.options;
  options = std::exchange(pending_options(), memory::Options{});
  if (options.faults.init) return fail(*options.faults.init);
  latest_app() = &app;
  if (options.start_ends) return options.start_ends;  // before anything a running start opens
  return std::optional<StartEnded>{};
}

void prepare_loop(App& app) {
  // The run events pass through here on their way to the shell's handler, so a test can read them.
  app.on_run_event = [&app, inner = std::move(app.on_run_event)](App& running, RunEventKind kind) {
    native_of(app).record.run_events.push_back(kind);
    if (inner) inner(running, kind);
  };
}

void queue_setup(App& app) {
  post(app, [&app] { core::run_setup(app); });
}

void run_loop(App& app) {
  NativeApp& native = native_of(app);
  if (native.record.options.run_until_quit) {
    // As a real loop: it waits for tasks from any thread until something ends it.
    while (!native.loop_quit) {
      std::function<void()> task;
      {
        std::unique_lock lock(native.tasks_mutex);
        native.task_posted.wait(lock, [&] { return !native.tasks.empty(); });
        task = std::move(native.tasks.front());
        native.tasks.pop_front();
      }
      task();
    }
    return;
  }
  run_until_idle(app);
  if (!native.loop_quit && native.record.options.while_running) {
    native.record.options.while_running(app);
  }
  run_until_idle(app);
  // Nothing left to do and nothing ended the loop: the user closes the program.
  if (!native.loop_quit) core::request_exit(app, 0);
}

void quit_loop(App& app, int status) {
  note(app, "quit_loop " + std::to_string(status));
  native_of(app).loop_quit = true;
}

void setup_ran(App&) {}

bool post(App& app, std::function<void()> task) {
  NativeApp& native = native_of(app);
  {
    std::lock_guard lock(native.tasks_mutex);
    native.tasks.push_back(std::move(task));
  }
  native.task_posted.notify_one();
  return true;
}

std::optional<std::string> config_dir(App& app, const std::string&) {
  return native_of(app).record.options.config_dir;
}

Status build_window(App& app, Window& window, WindowBuilder builder) {
  memory::Record& record = native_of(app).record;
  record.calls.push_back("build_window " + window.label);
  if (record.options.faults.build_window) return fail(*record.options.faults.build_window);
  // The core keeps the handlers on its own record; the copy here is the whole builder the shell
  // handed over.
  builder.on_navigation = window.on_navigation;
  builder.on_navigation_refused = window.on_navigation_refused;
  builder.on_new_window = window.on_new_window;
  builder.on_permission = window.on_permission;
  record.built.push_back(builder);
  const WindowEntry& entry = builder.entry;
  // Placed as a window system without a window manager places it: where it was asked to go, else
  // centred on the one screen when the entry says so, else the screen's corner.
  window_state::WindowGeometry place;
  place.width = static_cast<std::uint32_t>(entry.width);
  place.height = static_cast<std::uint32_t>(entry.height);
  if (std::optional<Point> requested = core::requested_place(builder)) {
    place.x = static_cast<std::int32_t>(requested->x);
    place.y = static_cast<std::int32_t>(requested->y);
  } else if (entry.center) {
    place.x = (memory::SCREEN_WIDTH - static_cast<std::int32_t>(place.width)) / 2;
    place.y = (memory::SCREEN_HEIGHT - static_cast<std::int32_t>(place.height)) / 2;
  }
  place.maximized = entry.maximized;
  place.fullscreen = entry.fullscreen;
  place.decorated = entry.decorations;
  const bool configured_visible = entry.visible;  // the builder moves into the window below
  window.native = {new NativeWindow{std::move(builder), {}, {}, place, false},
                   [](NativeWindow* part) { delete part; }};
  window.native->shown =
      core::restore_window(app, *window.native, window.label, configured_visible);
  return ok();
}

Status load(App& app, std::string_view label, const url::Url& target) {
  note(app, "load " + std::string(label) + " " + target.href());
  memory::find_window(app, label)->navigations.push_back(target.href());
  return ok();
}

Status run_script(App& app, std::string_view label, std::string_view script) {
  note(app, "run_script " + std::string(label));
  memory::find_window(app, label)->scripts.emplace_back(script);
  return ok();
}

void close(App& app, std::string_view label) {
  const std::string name(label);  // the record that holds `label` goes below
  note(app, "close " + name);
  if (!core::find_native_window(app, name)) return;
  core::window_close_requested(app, name);
  // The close-request handler may have closed windows itself; ours may be gone already.
  if (!core::find_native_window(app, name)) return;
  std::erase_if(app.windows, [&](const auto& w) { return w->label == name && w->native; });
  core::window_destroyed(app, name);
}

void run_window_command(App& app, std::string_view label, PredefinedKind kind) {
  note(app, "run_window_command " + std::string(label) + " " + default_label(kind));
}

Status apply_menu(App& app) {
  memory::Record& record = native_of(app).record;
  record.calls.emplace_back("apply_menu");
  if (record.options.faults.apply_menu) return fail(*record.options.faults.apply_menu);
  return ok();
}

std::int64_t monotonic_microseconds() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

Status open_with_default_handler(App& app, const std::string& address) {
  memory::Record& record = native_of(app).record;
  record.calls.push_back("open " + address);
  if (record.options.faults.open_url) return fail(*record.options.faults.open_url);
  record.opened_urls.push_back(address);
  return ok();
}

std::optional<window_state::WindowGeometry> read_geometry(App& app, NativeWindow& window) {
  note(app, "read_geometry " + window.builder.entry.label);
  if (!window.shown) return std::nullopt;
  window_state::WindowGeometry now = window.geometry;
  if (!now.maximized && !now.fullscreen) {
    now.prev_x = now.x;
    now.prev_y = now.y;
  }
  return now;
}

void apply_geometry(App&, NativeWindow& window, const window_state::WindowGeometry& geometry) {
  const bool visible = window.geometry.visible;  // applying neither shows nor hides
  window.geometry = geometry;
  window.geometry.visible = visible;
}

}  // namespace native

namespace bridge {

// No window or web-view queries: this toolkit has no windows to measure.
BackendParts backend_parts() {
  BackendParts parts;
  parts.unsupported = {"plugin:tray|*",
                       "plugin:image|*",
                       "plugin:menu|*",
                       "plugin:resources|*",
                       "plugin:window|*",
                       "plugin:webview|*",
                       "plugin:app|bundle_type",
                       "plugin:app|register_listener",
                       "plugin:app|remove_listener"};
  parts.run_in_webview = [](App& app, std::string_view webview, const std::string& script) {
    if (!memory::find_window(app, webview)) return false;
    native_of(app).record.page_scripts.emplace_back(std::string(webview), script);
    return true;
  };
  return parts;
}

}  // namespace bridge
}  // namespace pellora::platform
