#pragma once
// The GTK side of the window-state facility: reading a window's six aspects, putting saved aspects
// back on a window before it is shown, and reporting its changes while it lives.
// Sizes and positions are GTK's logical pixels (gtk_window_get_size / gtk_window_get_position).
// Everything here runs on the GTK main thread.
//
// The size in the file is the page area's (the window less the menu bar above the page), the same
// notion as a window entry's width and height: a saved entry and a configured one of the same size
// open the same window, and a capture reads back exactly what a restore applied, since both
// convert with the bar's natural height (chrome_height) at that moment.
//
// What to restore and remember, and when, is the desktop core's to decide (core/window_state.cpp).
#include <gtk/gtk.h>

#include <functional>
#include <optional>

#include "platform/window_state/geometry.h"

namespace pellora::platform::gtk {

// The height a window's chrome takes above its page: the natural heights of the visible menu bars
// among its content (the window's child or that child's children); 0 without a menu bar. A box
// gives a menu bar exactly its natural height (its minimum is the same), so the window's height
// less this is the page's.
int chrome_height(GtkWindow* window);

// The window's aspects as they are now, the size being the page area's. prev_x/prev_y are set to
// x/y; the tracker's settle step replaces them (and the size) while the window is maximized or
// full-screen.
window_state::WindowGeometry capture_geometry(GtkWindow* window);

// Puts the aspects on the window: decorations, size (the page area's, the window growing by its
// chrome), position (the normal-state position when the window comes back maximized or
// full-screen, so un-maximizing returns there), maximized and full screen. The size is clamped to
// the work area of the monitor the window lands on, and a position that leaves no usable part of
// the window's top edge on any monitor (a screen that is gone, a hand-edited file) centres the
// window on the primary monitor instead. It neither shows nor hides the window.
void apply_geometry(GtkWindow* window, const window_state::WindowGeometry& geometry);

// The window's aspects when it is on screen; unset while it is not mapped or is being destroyed,
// so closing a window keeps the state it had while it was open.
std::optional<window_state::WindowGeometry> current_geometry(GtkWindow* window);

// What a watched window reports, once the event that changed it has been handled.
enum class WindowChange {
  Geometry,  // it moved, resized or changed state while on screen
  Hidden,    // the program hid it while it lives
};
// Reports the window's configure and state-change events, and a deliberate hide, until it is
// destroyed.
void watch_window(GtkWindow* window, std::function<void(WindowChange)> report);

}  // namespace pellora::platform::gtk
