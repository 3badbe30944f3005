#pragma once
// The Win32 side of the window-state facility: a window's six aspects read with
// GetWindowPlacement and put back with SetWindowPlacement before the window is shown.
//
// The size in the file is the page area's (the client area, inside the frame and the menu bar),
// the same notion as a window entry's width and height; the position is the window's outer
// top-left corner in screen coordinates. The system keeps a window's normal place in work-area
// coordinates, so both directions convert through the monitor the place is on. Everything here
// runs on the event-loop thread.
#include <windows.h>

#include "platform/win32/win32_app.h"
#include "platform/window_state/geometry.h"
#include "platform/window_state/placement.h"

namespace pellora::platform::win32 {

// The monitors connected now, for fit_to_monitors.
window_state::Monitors connected_monitors();

// The window's aspects as they are now. A full-screen window reports the place it returns to.
window_state::WindowGeometry capture_geometry(const Window& window);

// Puts the saved aspects on a window that is not shown yet: decorations and its normal place (a
// place on no connected monitor moves onto one, a size larger than the work area shrinks to it);
// maximized and full screen are taken once it is shown (start_maximized, start_fullscreen).
void apply_geometry(Window& window, const window_state::WindowGeometry& geometry);

}  // namespace pellora::platform::win32
