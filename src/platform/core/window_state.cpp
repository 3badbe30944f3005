// The window-state facility in the running application, the same on every backend: the tracker
// opens at build, a tracked window gets its saved geometry back before it is shown, the toolkit's
// reports keep the tracker current, and a save captures the live windows before writing the file.
// The toolkit only reads and applies a window's geometry.
#include <string>
#include <utility>

#include "base/path_text.h"
#include "platform/core/native.h"

namespace pellora::platform::core {
namespace {

window_state::WindowStateTracker* tracker_for(App& app, std::string_view label) {
  if (!is_tracked(app, label)) return nullptr;
  return &*app.window_state;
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

bool is_tracked(const App& app, std::string_view label) {
  return app.window_state && window_state::is_tracked(label, app.window_state->filter);
}

bool restore_window(App& app, NativeWindow& window, std::string_view label,
                    bool configured_visible) {
  window_state::WindowStateTracker* tracker = tracker_for(app, label);
  if (!tracker) return configured_visible;
  const window_state::Restoration restored =
      window_state::restoration(*tracker, label, configured_visible);
  if (restored.geometry) native::apply_geometry(app, window, *restored.geometry);
  return restored.shown;
}

void window_geometry_changed(App& app, std::string_view label) {
  window_state::WindowStateTracker* tracker = tracker_for(app, label);
  NativeWindow* window = tracker ? find_native_window(app, label) : nullptr;
  if (!window) return;
  if (auto now = native::read_geometry(app, *window)) window_state::remember(*tracker, label, *now);
}

void window_hidden(App& app, std::string_view label) {
  if (window_state::WindowStateTracker* tracker = tracker_for(app, label)) {
    window_state::remember_hidden(*tracker, label);
  }
}

void capture_window_state(App& app) {
  for (const auto& window : app.windows) {
    if (window->native) window_geometry_changed(app, window->label);
  }
}

}  // namespace pellora::platform::core
