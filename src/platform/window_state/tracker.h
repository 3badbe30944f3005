#pragma once
// The facility's memory of window geometry for one process. It starts from the entries of the
// window-state file and is updated by every tracked window while it lives; a save writes all of it.
// So a window that is not open in this run (or was closed earlier) keeps the entry it had: a start
// that only opens "main" never loses the others. Used on the event-loop thread only.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/window_state/filter.h"
#include "platform/window_state/geometry.h"

namespace pellora::platform::window_state {

struct WindowStateTracker {
  std::string file;     // empty: the configuration folder is unknown, nothing is kept
  WindowFilter filter;  // unset: every window is_tracked admits
  WindowStates states;
};

// Starts from what the file holds (filtered). `file` empty gives a tracker that never saves.
WindowStateTracker open_window_state(std::string file, WindowFilter filter);

// The geometry to restore for a window being created: unset when the label is not tracked or
// nothing was saved for it (the window then opens as configured).
std::optional<WindowGeometry> saved_geometry(const WindowStateTracker& tracker,
                                             std::string_view label);

// Folds a fresh capture into what is known of the window. A capture taken while the window is
// maximized or full-screen keeps the previous normal-state size and position (so un-maximizing
// after a restart returns there); a capture in normal state sets prev_x/prev_y to x/y.
WindowGeometry settle(const std::optional<WindowGeometry>& before, WindowGeometry now);

// Records a capture of a tracked window (settled against what was known); ignored for others.
void remember(WindowStateTracker& tracker, std::string_view label, const WindowGeometry& captured);

// What a window being built takes from the tracker: the geometry to put back on it before it is
// shown (unset: nothing saved, or not tracked), and whether it is shown. A saved hide never keeps
// a window away that its configuration shows: a main window restored hidden would leave a running
// program the user can neither see nor close.
struct Restoration {
  std::optional<WindowGeometry> geometry;
  bool shown = true;
};
Restoration restoration(const WindowStateTracker& tracker, std::string_view label,
                        bool configured_visible);

// The program hid a tracked window while it lives: the toolkit no longer says where a hidden
// window is, so the place it had on screen is kept and only the visibility turns false.
void remember_hidden(WindowStateTracker& tracker, std::string_view label);

// Writes every tracked entry to the file. Callers at the close and exit moments ignore a failure.
Status save(const WindowStateTracker& tracker);

}  // namespace pellora::platform::window_state
