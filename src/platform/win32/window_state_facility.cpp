// The toolkit's part of the window-state facility: a window's geometry read and put back; the
// window procedure reports its changes to the core, which decides what is remembered.
#include "platform/win32/win32_app.h"
#include "platform/win32/window_state_win32.h"

namespace pellora::platform {

std::optional<window_state::WindowGeometry> native::read_geometry(App&, NativeWindow& window) {
  if (window.closing || !IsWindowVisible(window.hwnd)) return std::nullopt;
  return win32::capture_geometry(window);
}

void native::apply_geometry(App&, NativeWindow& window,
                            const window_state::WindowGeometry& geometry) {
  win32::apply_geometry(window, geometry);
}

}  // namespace pellora::platform
