#include "memory_platform.h"

#include "platform/bridge/backend.h"
#include "platform/facility_list.h"

#include <cstdio>
#include <deque>
#include <utility>

namespace pellora::platform {
namespace {

memory::Options& pending_options() {
  static memory::Options options;
  return options;
}

// Applications live until the process ends, as the real facility's do.
std::deque<App>& apps() {
  static std::deque<App> list;
  return list;
}

App& new_app(const ShellConfig& cfg, memory::Options options) {
  App& app = apps().emplace_back();
  app.config = cfg;
  app.options = std::move(options);
  app.bridge =
      bridge::make_bridge(app.registered, app.permissions,
                          facility_list(app.registered, app_functions()), bridge::backend_parts());
  return app;
}

}  // namespace

namespace memory {

Options& next_options() { return pending_options(); }

App* last_app() { return apps().empty() ? nullptr : &apps().back(); }

App& make_app(const ShellConfig& config, Options options) {
  return new_app(config, std::move(options));
}

int run_tasks(App& app) {
  int ran = 0;
  while (!app.tasks.empty()) {
    auto task = std::move(app.tasks.front());
    app.tasks.erase(app.tasks.begin());
    task(app);
    ++ran;
  }
  return ran;
}

void fire_menu_event(App& app, const std::string& id) {
  auto handlers = app.menu_handlers;  // a handler may register another
  for (auto& handler : handlers) handler(app, id);
}

void fire_window_event(App& app, const WindowEvent& event) {
  if (app.registered.window_event_handler) app.registered.window_event_handler(app, event);
}

void hand_over_second_start(App& app) {
  if (app.config.windows.empty() || find_window(app, app.config.windows.front().label)) return;
  if (app.main_window_missing) app.main_window_missing(app);
}

Window* find_window(App& app, std::string_view label) {
  for (auto& window : app.windows) {
    if (window.open && window.builder.entry.label == label) return &window;
  }
  return nullptr;
}

}  // namespace memory

StateRegistry& state(App& app) { return app.state; }
const ShellConfig& config(App& app) { return app.config; }
const std::string& package_version(App& app) { return app.version; }
const nlohmann::ordered_json* updater_settings(App& app) {
  return app.registered.updater_section ? &*app.registered.updater_section : nullptr;
}

Status build_window(App& app, WindowBuilder builder) {
  const std::string label = builder.entry.label;
  app.calls.push_back("build_window " + label);
  if (app.options.faults.build_window) return fail(*app.options.faults.build_window);
  if (memory::find_window(app, label))
    return fail("a window labelled " + label + " already exists");
  memory::Window window;
  window.builder = std::move(builder);
  app.windows.push_back(std::move(window));
  return ok();
}

bool window_exists(App& app, std::string_view label) {
  return memory::find_window(app, label) != nullptr;
}

Status navigate(App& app, std::string_view label, const url::Url& target) {
  app.calls.push_back("navigate " + std::string(label) + " " + target.href());
  auto* window = memory::find_window(app, label);
  if (!window) return fail("no window labelled " + std::string(label));
  window->navigations.push_back(target.href());
  return ok();
}

Status eval_script(App& app, std::string_view label, std::string_view script) {
  app.calls.push_back("eval_script " + std::string(label));
  auto* window = memory::find_window(app, label);
  if (!window) return fail("no window labelled " + std::string(label));
  window->scripts.emplace_back(script);
  return ok();
}

Status request_close(App& app, std::string_view label) {
  app.calls.push_back("request_close " + std::string(label));
  auto* window = memory::find_window(app, label);
  if (!window) return fail("no window labelled " + std::string(label));
  ++window->close_requests;
  const std::string name(label);
  memory::fire_window_event(app, {name, WindowEventKind::CloseRequested});
  // The handler may have closed windows; find ours again before marking it closed.
  if (auto* still = memory::find_window(app, name)) still->open = false;
  memory::fire_window_event(app, {name, WindowEventKind::Destroyed});
  return ok();
}

void on_main_window_missing(App& app, std::function<void(App&)> handler) {
  app.main_window_missing = std::move(handler);
}

bool post_task(App& app, std::function<void(App&)> task) {
  app.tasks.push_back(std::move(task));
  return true;
}

Status emit_to(App& app, std::string_view label, std::string_view event,
               const nlohmann::json& payload) {
  app.events.push_back({std::string(label), std::string(event), payload});
  return ok();
}

std::optional<std::string> app_config_dir(App& app) { return app.options.config_dir; }

Status open_url(App& app, std::string_view address) {
  app.calls.push_back("open_url " + std::string(address));
  if (app.options.faults.open_url) return fail(*app.options.faults.open_url);
  app.opened_urls.emplace_back(address);
  return ok();
}

Status set_app_menu(App& app, const Menu& menu) {
  app.calls.push_back("set_app_menu");
  if (app.options.faults.set_app_menu) return fail(*app.options.faults.set_app_menu);
  app.menu = menu;
  return ok();
}

void on_menu_event(App& app, std::function<void(App&, const std::string& id)> handler) {
  app.calls.push_back("on_menu_event");
  app.menu_handlers.push_back(std::move(handler));
}

Result<BuildOutcome> build(std::unique_ptr<AppBuilder, void (*)(AppBuilder*)> builder,
                           BuildInputs inputs) {
  memory::Options options = std::exchange(pending_options(), memory::Options{});
  if (options.faults.build) return fail(*options.faults.build);
  if (!inputs.config) return fail("no configuration record");
  App& app = new_app(*inputs.config, std::move(options));
  app.registered = std::move(*builder);
  if (inputs.permissions) app.permissions = *inputs.permissions;
  if (inputs.default_icon) app.default_icon = *inputs.default_icon;
  app.version = inputs.version;
  app.bridge =
      bridge::make_bridge(app.registered, app.permissions,
                          facility_list(app.registered, app_functions()), bridge::backend_parts());
  if (app.options.start_ends) return BuildOutcome{*app.options.start_ends};
  return BuildOutcome{&app};
}

int run_event_loop(App& app, std::function<void(App&, RunEventKind)> on_run_event) {
  auto announce = [&](RunEventKind kind) {
    app.run_events.push_back(kind);
    if (on_run_event) on_run_event(app, kind);
  };
  announce(RunEventKind::Ready);
  if (app.registered.setup) {
    Status status = app.registered.setup(app);
    if (!status) {
      app.setup_error = std::string(SETUP_FAILURE) + ": " + status.error();
      return 1;
    }
  }
  memory::run_tasks(app);
  if (app.options.while_running) app.options.while_running(app);
  memory::run_tasks(app);
  announce(RunEventKind::ExitRequested);
  announce(RunEventKind::Exit);
  return 0;
}

Status save_window_state(App& app) {
  app.calls.push_back("save_window_state");
  ++app.window_state_saves;
  if (app.options.faults.save_window_state) return fail(*app.options.faults.save_window_state);
  return ok();
}

namespace bridge {

// No window or web-view queries: this backend has no windows to measure.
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
    app.page_scripts.emplace_back(std::string(webview), script);
    return true;
  };
  return parts;
}

}  // namespace bridge
}  // namespace pellora::platform
