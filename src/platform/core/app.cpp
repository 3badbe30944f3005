// The application's life, the same on every backend: build, the event loop's start (the configured
// windows, then the setup hook), tasks and events posted from any thread, and the exit sequence.
#include <utility>
#include <vector>

#include "platform/app_functions.h"
#include "platform/core/native.h"
#include "platform/facility_list.h"
#include "platform/loop_start.h"
#include "platform/loop_thread.h"

namespace pellora::platform {

StateRegistry& state(App& app) { return app.registry; }
const ShellConfig& config(App& app) { return app.config; }
const std::string& package_version(App& app) { return app.version; }
const nlohmann::ordered_json* updater_settings(App& app) {
  return app.registered.updater_section ? &*app.registered.updater_section : nullptr;
}

namespace core {

void announce(App& app, RunEventKind kind) {
  if (app.on_run_event) app.on_run_event(app, kind);
}

void run_setup(App& app) {
  const Status status = app.registered.setup ? app.registered.setup(app) : ok();
  native::setup_ran(app);
  if (!status) {
    report_setup_failure(status.error());
    app.exit_status = 1;
    app.exiting = true;
    native::quit_loop(app, 1);
    return;
  }
  announce(app, RunEventKind::Ready);
}

void window_close_requested(App& app, const std::string& label) {
  if (app.registered.window_event_handler) {
    app.registered.window_event_handler(app, WindowEvent{label, WindowEventKind::CloseRequested});
  }
}

void window_destroyed(App& app, const std::string& label) {
  if (app.registered.window_event_handler) {
    app.registered.window_event_handler(app, WindowEvent{label, WindowEventKind::Destroyed});
  }
  if (app.windows.empty() && !app.exiting) request_exit(app, 0);
}

void request_exit(App& app, int status) {
  if (app.exiting) return;
  app.exiting = true;
  app.exit_status = status;
  announce(app, RunEventKind::ExitRequested);
  ignore_failure(save_window_state(app), "saving the window state");  // the facility's own
  announce(app, RunEventKind::Exit);
  native::quit_loop(app, status);
}

// Every application built lives until the process ends, as the handles handed out promise, and is
// never destroyed (its toolkit part may not outlive the toolkit). The list keeps them reachable, so
// a leak check at exit tells them from memory that was really lost.
namespace {
std::vector<App*>& applications() {
  static auto* list = new std::vector<App*>();
  return *list;
}
}  // namespace

}  // namespace core

Result<BuildOutcome> build(std::unique_ptr<AppBuilder, void (*)(AppBuilder*)> builder,
                           BuildInputs inputs) {
  if (!inputs.config) return fail("no configuration record was given");
  if (inputs.config->identifier.empty()) return fail("the configuration names no identifier");
  record_loop_thread();  // the thread that builds the application runs its loop
  auto* app = core::applications().emplace_back(new App());
  app->registered = std::move(*builder);
  app->config = *inputs.config;
  if (inputs.permissions) app->permissions = *inputs.permissions;
  app->local_content = inputs.local_content;
  app->version = inputs.version;
  app->bridge =
      bridge::make_bridge(app->registered, app->permissions,
                          facility_list(app->registered, app_functions()), bridge::backend_parts());
  auto initialised = native::init_app(*app, inputs);
  if (!initialised) return fail(initialised.error());
  // A start that ended keeps its record to the end of the process, as a built one does: what the
  // toolkit made of it so far may point into it.
  if (const std::optional<StartEnded>& ended = *initialised) return BuildOutcome{*ended};
  core::open_window_state(*app);
  return BuildOutcome{app};
}

int run_event_loop(App& app, std::function<void(App&, RunEventKind)> on_run_event) {
  record_loop_thread();
  app.on_run_event = std::move(on_run_event);
  app.loop_running = true;
  native::prepare_loop(app);
  if (!build_configured_windows(app, app.config.windows, build_window)) {
    app.loop_ended = true;  // the loop never runs: nothing posted from now on would ever run
    return 1;
  }
  native::queue_setup(app);
  if (!app.exiting) native::run_loop(app);
  app.loop_ended = true;
  return app.exit_status;
}

bool post_task(App& app, std::function<void(App&)> task) {
  if (app.loop_ended) return false;
  // Always queued, never run inline, so a handler that posts finishes before the task runs.
  return native::post(app, [&app, task = std::move(task)] {
    if (!app.loop_ended) task(app);
  });
}

Status emit_to(App& app, std::string_view label, std::string_view event,
               const nlohmann::json& payload) {
  // Callers may be on any thread; web views are only touched on the event loop.
  if (!post_task(app, [target = std::string(label), name = std::string(event), payload](App& a) {
        if (a.bridge) bridge::deliver_event(a, *a.bridge, name, target, payload);
      })) {
    return fail("the event loop has ended");
  }
  return ok();
}

std::optional<std::string> app_config_dir(App& app) {
  if (app.config.identifier.empty()) return std::nullopt;
  return native::config_dir(app, app.config.identifier);
}

void on_main_window_missing(App& app, std::function<void(App&)> handler) {
  check_loop_thread("on_main_window_missing");
  app.main_window_missing = std::move(handler);
}

void on_menu_event(App& app, std::function<void(App&, const std::string& id)> handler) {
  check_loop_thread("on_menu_event");
  app.menu_handlers.push_back(std::move(handler));
}

}  // namespace pellora::platform
