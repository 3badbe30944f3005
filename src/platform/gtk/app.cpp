// The application: what is registered before build, the GTK main loop and its run events.
#include <utility>

#include "platform/facility_list.h"
#include "platform/gtk/gtk_app.h"
#include "platform/loop_start.h"
#include "platform/loop_thread.h"

namespace pellora::platform {

StateRegistry& state(App& app) { return app.registry; }
const ShellConfig& config(App& app) { return app.config; }
const std::string& package_version(App& app) { return app.version; }
const nlohmann::ordered_json* updater_settings(App& app) {
  return app.registered.updater_section ? &*app.registered.updater_section : nullptr;
}

namespace {

gtk::Ref<GdkPixbuf> pixbuf_from(const RgbaImage& image) {
  const std::size_t expected = std::size_t{image.width} * image.height * 4;
  if (image.width == 0 || image.height == 0 || image.rgba.size() != expected) return {};
  g_autoptr(GBytes) bytes = g_bytes_new(image.rgba.data(), image.rgba.size());
  return gtk::Ref<GdkPixbuf>::adopt(
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
                                static_cast<int>(image.height), static_cast<int>(image.width * 4)));
}

void announce(App& app, RunEventKind kind) {
  if (app.on_run_event) app.on_run_event(app, kind);
}

gboolean on_ready(gpointer data) {
  App& app = *static_cast<App*>(data);
  const Status status = app.registered.setup ? app.registered.setup(app) : ok();
  gtk::end_gl_driver_load(app);  // the windows are built: the engine holds the driver now
  if (!status) {
    report_setup_failure(status.error());
    app.exit_status = 1;
    app.exiting = true;
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }
  announce(app, RunEventKind::Ready);
  return G_SOURCE_REMOVE;
}

}  // namespace

Result<App*> build(std::unique_ptr<AppBuilder, void (*)(AppBuilder*)> builder, BuildInputs inputs) {
  if (!inputs.config) return fail("no configuration record was given");
  if (inputs.config->identifier.empty()) return fail("the configuration names no identifier");
  if (!gtk_init_check(nullptr, nullptr)) {
    return fail(
        "cannot open a display: GTK could not be initialised (is DISPLAY or "
        "WAYLAND_DISPLAY set?)");
  }
  const bool drawn_without_gpu = gtk::choose_renderer();
  auto* app = new App();  // lives until the process ends, as the handles handed out promise
  app->registered = std::move(*builder);
  app->config = *inputs.config;
  if (inputs.permissions) app->permissions = *inputs.permissions;
  app->local_content = inputs.local_content;
  app->version = inputs.version;
  app->bridge =
      bridge::make_bridge(app->registered, app->permissions,
                          facility_list(app->registered, app_functions()), bridge::backend_parts());
  gtk::claim_single_instance(*app);
  if (inputs.default_icon) {
    if (const gtk::Ref<GdkPixbuf> icon = pixbuf_from(*inputs.default_icon)) {
      gtk_window_set_default_icon(icon);
    }
  }
  if (Status status = gtk::init_web_context(*app); !status) return fail(status.error());
  if (drawn_without_gpu) gtk::start_gl_driver_load(*app);
  gtk::open_window_state(*app);
  return app;
}

int run_event_loop(App& app, std::function<void(App&, RunEventKind)> on_run_event) {
  record_loop_thread();
  app.on_run_event = std::move(on_run_event);
  app.loop_running = true;
  gtk::watch_exit_signals(app);
  if (!build_configured_windows(app, app.config.windows, build_window)) return 1;
  g_idle_add(on_ready, &app);
  if (!app.exiting) gtk_main();
  app.loop_ended = true;
  return app.exit_status;
}

void gtk::request_exit(App& app, int status) {
  if (app.exiting) return;
  app.exiting = true;
  app.exit_status = status;
  announce(app, RunEventKind::ExitRequested);
  ignore_failure(save_window_state(app), "saving the window state");  // the facility's own
  announce(app, RunEventKind::Exit);
  gtk_main_quit();
}

void gtk::run_when_idle(int priority, std::function<void()> task) {
  using Task = std::function<void()>;
  g_idle_add_full(
      priority,
      [](gpointer data) {
        (*static_cast<Task*>(data))();
        return G_SOURCE_REMOVE;
      },
      new Task(std::move(task)), [](gpointer data) { delete static_cast<Task*>(data); });
}

bool post_task(App& app, std::function<void(App&)> task) {
  if (app.loop_ended) return false;
  // Always queued, never run inline, so a handler that posts finishes before the task runs.
  gtk::run_when_idle(G_PRIORITY_DEFAULT, [&app, task = std::move(task)] {
    if (!app.loop_ended) task(app);
  });
  return true;
}

std::optional<std::string> app_config_dir(App& app) {
  const char* base = g_get_user_config_dir();
  if (!base || !*base || app.config.identifier.empty()) return std::nullopt;
  g_autofree gchar* joined = g_build_filename(base, app.config.identifier.c_str(), nullptr);
  return std::string(joined);
}

namespace gtk {

Window* find_window(App& app, std::string_view label) {
  for (auto& window : app.windows) {
    if (window->label == label) return window.get();
  }
  return nullptr;
}

Window* find_window(App& app, WebKitWebView* view) {
  for (auto& window : app.windows) {
    if (window->view == view) return window.get();
  }
  return nullptr;
}

}  // namespace gtk
}  // namespace pellora::platform
