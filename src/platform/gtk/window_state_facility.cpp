// The window-state facility in the running application: the tracker is opened at build, every
// tracked window is restored on creation and watched while it lives, and a save captures the live
// windows before writing the file.
#include <filesystem>

#include "platform/gtk/gtk_app.h"
#include "platform/gtk/window_state_gtk.h"
#include "platform/window_state/filter.h"

namespace pellora::platform {
namespace gtk {

void open_window_state(App& app) {
  if (!app.registered.window_state) return;
  const WindowStateOptions& options = *app.registered.window_state;
  std::filesystem::path file;
  if (auto dir = app_config_dir(app)) file = std::filesystem::path(*dir) / options.file_name;
  window_state::WindowFilter filter;
  if (options.filter) {
    filter = [f = options.filter](std::string_view label) { return f(label); };
  }
  app.window_state = window_state::open_window_state(std::move(file), std::move(filter));
}

bool restore_and_watch(App& app, Window& window, bool configured_visible) {
  if (!app.window_state ||
      !window_state::is_tracked(window.shared->label, app.window_state->filter)) {
    return configured_visible;
  }
  const bool show =
      restore_window(window.window, *app.window_state, window.shared->label, configured_visible);
  watch_window(window.window, &*app.window_state, window.shared->label);
  return show;
}

}  // namespace gtk

void native::capture_window_state(App& app) {
  for (gtk::Window* window : gtk::live_windows(app)) {
    gtk::remember_window(*app.window_state, window->shared->label, window->window);
  }
}

}  // namespace pellora::platform
