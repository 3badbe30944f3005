// The toolkit's part of the window-state facility: a window's geometry read and put back, and its
// changes reported to the core, which decides what is remembered.
#include "platform/gtk/gtk_app.h"
#include "platform/gtk/window_state_gtk.h"

namespace pellora::platform {
namespace gtk {

void watch_window_state(App& app, Window& window) {
  if (!core::is_tracked(app, window.shared->label)) return;
  // The record may be gone by the time a report is made; the label finds the window again.
  watch_window(window.window, [&app, label = window.shared->label](WindowChange change) {
    if (change == WindowChange::Hidden) {
      core::window_hidden(app, label);
    } else {
      core::window_geometry_changed(app, label);
    }
  });
}

}  // namespace gtk

std::optional<window_state::WindowGeometry> native::read_geometry(App&, NativeWindow& window) {
  return gtk::current_geometry(window.window);
}

void native::apply_geometry(App&, NativeWindow& window,
                            const window_state::WindowGeometry& geometry) {
  gtk::apply_geometry(window.window, geometry);
}

}  // namespace pellora::platform
