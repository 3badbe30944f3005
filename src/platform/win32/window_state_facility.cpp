// The window-state facility in the running application: the tracker is opened at build, every
// tracked window is restored on creation and kept current while it is shown, and a save captures
// the live windows before writing the file.
#include <string>

#include "base/path_text.h"
#include "platform/win32/win32_app.h"
#include "platform/win32/window_state_win32.h"

namespace pellora::platform {
namespace win32 {
namespace {

void remember_shown(App& app, const Window& window) {
  if (!app.window_state ||
      !window_state::is_tracked(window.shared->label, app.window_state->filter) ||
      window.closing || !IsWindowVisible(window.hwnd)) {
    return;
  }
  window_state::remember(*app.window_state, window.shared->label, capture_geometry(window));
}

}  // namespace

void open_window_state(App& app) {
  if (!app.registered.window_state) return;
  const WindowStateOptions& options = *app.registered.window_state;
  std::string file;
  if (auto dir = app_config_dir(app)) file = base::join_path(*dir, options.file_name);
  window_state::WindowFilter filter;
  if (options.filter) {
    filter = [f = options.filter](std::string_view label) { return f(label); };
  }
  app.window_state = window_state::open_window_state(std::move(file), std::move(filter));
}

int restore_tracked(App& app, Window& window, int configured_show) {
  if (!app.window_state ||
      !window_state::is_tracked(window.shared->label, app.window_state->filter)) {
    return configured_show;
  }
  auto saved = window_state::saved_geometry(*app.window_state, window.shared->label);
  if (!saved) return configured_show;
  const int show = apply_geometry(window, *saved);
  // A window that ended hidden still opens when its configuration shows it: a main window kept
  // hidden would leave a running program the user can neither see nor close.
  if (show == SW_HIDE && configured_show != SW_HIDE) return SW_SHOWNORMAL;
  return show;
}

void remember_tracked(App& app, Window& window) { remember_shown(app, window); }

void forget_visible(App& app, Window& window) {
  if (!app.window_state ||
      !window_state::is_tracked(window.shared->label, app.window_state->filter) ||
      window.closing) {
    return;
  }
  auto known = window_state::saved_geometry(*app.window_state, window.shared->label);
  if (!known) return;
  known->visible = false;
  window_state::remember(*app.window_state, window.shared->label, *known);
}

}  // namespace win32

void native::capture_window_state(App& app) {
  for (win32::Window* window : win32::live_windows(app)) win32::remember_shown(app, *window);
}

}  // namespace pellora::platform
