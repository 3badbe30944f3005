// The toolkit's part of the application: GTK and its main loop, the default icon, the folders.
#include <optional>
#include <utility>

#include "platform/facility_list.h"
#include "platform/gtk/gtk_app.h"

namespace pellora::platform {

namespace {

gtk::Ref<GdkPixbuf> pixbuf_from(const RgbaImage& image) {
  const std::size_t expected = std::size_t{image.width} * image.height * 4;
  if (image.width == 0 || image.height == 0 || image.rgba.size() != expected) return {};
  g_autoptr(GBytes) bytes = g_bytes_new(image.rgba.data(), image.rgba.size());
  return gtk::Ref<GdkPixbuf>::adopt(
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
                                static_cast<int>(image.height), static_cast<int>(image.width * 4)));
}

}  // namespace

namespace native {

Result<std::optional<StartEnded>> init_app(App& app, const BuildInputs& inputs) {
  if (!gtk_init_check(nullptr, nullptr)) {
    return fail(
        "cannot open a display: GTK could not be initialised (is DISPLAY or "
        "WAYLAND_DISPLAY set?)");
  }
  const bool drawn_without_gpu = gtk::choose_renderer();
  app.native = {new NativeApp(), [](NativeApp* part) { delete part; }};
  if (std::optional<StartEnded> ended = gtk::claim_single_instance(app)) return ended;
  if (inputs.default_icon) {
    if (const gtk::Ref<GdkPixbuf> icon = pixbuf_from(*inputs.default_icon)) {
      gtk_window_set_default_icon(icon);
    }
  }
  if (Status status = gtk::init_web_context(app); !status) return fail(status.error());
  if (drawn_without_gpu) gtk::start_gl_driver_load(app);
  return std::optional<StartEnded>{};
}

void prepare_loop(App& app) { gtk::watch_exit_signals(app); }

void queue_setup(App& app) {
  gtk::run_when_idle(G_PRIORITY_DEFAULT_IDLE, [&app] { core::run_setup(app); });
}

void setup_ran(App& app) {
  gtk::end_gl_driver_load(app);  // the windows are built: the engine holds the driver now
}

void run_loop(App&) { gtk_main(); }

void quit_loop(App&, int) { gtk_main_quit(); }

bool post(App&, std::function<void()> task) {
  gtk::run_when_idle(G_PRIORITY_DEFAULT, std::move(task));
  return true;
}

std::optional<std::string> config_dir(App&, const std::string& identifier) {
  const char* base = g_get_user_config_dir();
  if (!base || !*base) return std::nullopt;
  g_autofree gchar* joined = g_build_filename(base, identifier.c_str(), nullptr);
  return std::string(joined);
}

}  // namespace native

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

namespace gtk {

Window* find_window(App& app, WebKitWebView* view) {
  for (Window* window : live_windows(app)) {
    if (window->view == view) return window;
  }
  return nullptr;
}

}  // namespace gtk
}  // namespace pellora::platform
