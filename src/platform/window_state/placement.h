#pragma once
// Where a restored window goes on the monitors connected now. The window-state file may come from
// another screen, another program version or a hand edit: whatever it says, the window fits the
// work area of the monitor it lands on (a window made smaller to fit moves wholly onto that work
// area as well), and a place that would leave no usable part of it on any monitor gives way to
// the centre of the primary monitor's work area. Backends feed in their own monitor list and how
// much their frame adds to the page area.
#include <cstddef>
#include <vector>

namespace pellora::platform::window_state {

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};

struct Monitor {
  Rect area;  // the whole monitor
  Rect work;  // less the panels and task bars
};

struct Monitors {
  std::vector<Monitor> list;
  std::size_t primary = 0;  // index into list
};

// What a window adds around its page area: borders, title bar, menu bar.
struct FrameExtent {
  int width = 0, height = 0;
};

// A window's outer top-left corner and its page-area size.
struct Placement {
  int x = 0, y = 0;
  int width = 0, height = 0;
};

// The part of a window that must lie on a monitor for a saved place to be kept: its top edge, which
// holds the title and menu bar and is where the user grabs it, at least this wide and this high
// (or the whole window, when it is smaller).
inline constexpr int USABLE_WIDTH = 100;
inline constexpr int USABLE_HEIGHT = 40;

// The placement to use for `saved`. An empty monitor list trusts the file as it is.
Placement fit_to_monitors(const Monitors& monitors, Placement saved, FrameExtent frame);

}  // namespace pellora::platform::window_state
