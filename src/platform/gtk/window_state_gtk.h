#pragma once
// The GTK side of the window-state facility: reading a window's six aspects, putting saved aspects
// back on a window before it is shown, and keeping the tracker current while the window lives.
// Sizes and positions are GTK's logical pixels (gtk_window_get_size / gtk_window_get_position).
// Everything here runs on the GTK main thread.
//
// The size in the file is the page area's (the window less the menu bar above the page), the same
// notion as a window entry's width and height: a saved entry and a configured one of the same size
// open the same window, and a capture reads back exactly what a restore applied, since both
// convert with the bar's natural height (chrome_height) at that moment.
//
// How the backend uses it:
//   on creation, after the entry's attributes are applied and before showing:
//     bool show = restore_window(window, tracker, label, entry.visible);
//     watch_window(window, &tracker, label);
//   right before saving (close request of "main", exit requested, exit):
//     remember_window(tracker, label, window) for every live tracked window, then save(tracker).
#include <gtk/gtk.h>

#include <string>
#include <string_view>

#include "platform/window_state/geometry.h"
#include "platform/window_state/tracker.h"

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
// window on the primary monitor instead. Returns the saved visibility; it never hides the window.
bool apply_geometry(GtkWindow* window, const window_state::WindowGeometry& geometry);

// Applies the saved aspects of a tracked window, if any were saved. Returns whether the window is
// to be shown: `configured_visible` (the entry's own flag), or the saved visibility when that
// shows a window the entry would keep hidden. A saved hide never keeps a configured window away.
bool restore_window(GtkWindow* window, const window_state::WindowStateTracker& tracker,
                    std::string_view label, bool configured_visible);

// Captures the window into the tracker when it is tracked and on screen. A window that is being
// destroyed is not captured, so closing it keeps the state it had while it was open.
void remember_window(window_state::WindowStateTracker& tracker, std::string_view label,
                     GtkWindow* window);

// Keeps the tracker current from the window's configure and state-change events (and records a
// deliberate hide). The tracker must outlive the window. Does nothing for an untracked label.
void watch_window(GtkWindow* window, window_state::WindowStateTracker* tracker, std::string label);

}  // namespace pellora::platform::gtk
