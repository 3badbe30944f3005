#pragma once
// What the window-state facility remembers of one window, and the list of remembered windows.
//
// The size is in logical pixels on both systems (screen pixels at a scale of 1, or 100 %), so a
// window keeps its size on a monitor of another scale. The position is in the units each system
// places windows in: GTK's logical pixels (what gtk_window_get_position reports and
// gtk_window_move takes) on Linux, the screen's physical coordinates on Windows, the only ones
// that place a window across monitors of different scales.
//
// `width`/`height` are the size of the window's page area (the window less its menu bar) in its
// normal (neither maximized nor full-screen) state, so un-maximizing after a restart gives back
// the size the user chose. `x`/`y` are where the window was at the moment of capture (the
// maximized or full-screen position when it was so); `prev_x`/`prev_y` are the last normal-state
// position, where a restored window is placed before it is maximized or made full-screen again.
// For a window in normal state, prev equals x/y.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pellora::platform::window_state {

struct WindowGeometry {
  uint32_t width = 0;
  uint32_t height = 0;
  int32_t x = 0;
  int32_t y = 0;
  int32_t prev_x = 0;
  int32_t prev_y = 0;
  bool maximized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;

  friend bool operator==(const WindowGeometry&, const WindowGeometry&) = default;
};

// Label -> geometry, in the order of the file, new labels appended as windows are first seen.
using WindowStates = std::vector<std::pair<std::string, WindowGeometry>>;

inline const WindowGeometry* find_state(const WindowStates& states, std::string_view label) {
  auto it = std::find_if(states.begin(), states.end(),
                         [&](const auto& entry) { return entry.first == label; });
  return it == states.end() ? nullptr : &it->second;
}

// Replaces the label's geometry in place (keeping its position in the list) or appends it.
inline void put_state(WindowStates& states, std::string_view label,
                      const WindowGeometry& geometry) {
  auto it = std::find_if(states.begin(), states.end(),
                         [&](const auto& entry) { return entry.first == label; });
  if (it != states.end()) {
    it->second = geometry;
  } else {
    states.emplace_back(std::string(label), geometry);
  }
}

}  // namespace pellora::platform::window_state
