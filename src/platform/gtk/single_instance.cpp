// One running program per user: the application identifier is the program's name on the session
// bus. A second start hands over to the first, which brings its main window to the front, and
// ends; two programs on the same files would both check for updates and both install on quit.
#include <optional>
#include <utility>

#include "platform/gtk/gtk_app.h"

namespace pellora::platform {
namespace gtk {
namespace {

Window* configured_main(App& app) {
  return app.config.windows.empty() ? nullptr : find_window(app, app.config.windows.front().label);
}

void on_activate(GApplication*, gpointer data) {
  App& app = *static_cast<App*>(data);
  // The first configured window is the main one. The user may have closed it while a sign-in
  // pop-up stayed open: the program still runs, and the start asked for the application, so it
  // comes back. A program that cannot build it raises what it shows.
  Window* main = configured_main(app);
  if (!main && app.main_window_missing && !app.exiting) {
    app.main_window_missing(app);
    main = configured_main(app);
  }
  if (!main && !live_windows(app).empty()) main = live_windows(app).front();
  if (!main) return;
  gtk_window_present_with_time(main->window, GDK_CURRENT_TIME);
}

}  // namespace

std::optional<StartEnded> claim_single_instance(App& app) {
  if (!g_application_id_is_valid(app.config.identifier.c_str())) return std::nullopt;
  auto application = Ref<GApplication>::adopt(
      g_application_new(app.config.identifier.c_str(), G_APPLICATION_DEFAULT_FLAGS));
  g_autoptr(GError) error = nullptr;
  // Without a session bus the program runs on its own, as before: nothing to hand over to.
  if (!g_application_register(application, nullptr, &error)) return std::nullopt;
  if (g_application_get_is_remote(application)) {
    g_application_activate(application);
    // Sent now: this start ends without another turn of a main loop that would send it.
    if (GDBusConnection* bus = g_application_get_dbus_connection(application)) {
      g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    }
    return StartEnded{0};
  }
  g_signal_connect(application, "activate", G_CALLBACK(on_activate), &app);
  // Held for the life of the process: it owns the bus name.
  app.native->application = std::move(application);
  return std::nullopt;
}

}  // namespace gtk

}  // namespace pellora::platform
