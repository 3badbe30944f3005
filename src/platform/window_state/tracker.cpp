#include "platform/window_state/tracker.h"

#include <utility>

#include "platform/window_state/state_file.h"

namespace pellora::platform::window_state {

WindowStateTracker open_window_state(std::string file, WindowFilter filter) {
  WindowStateTracker tracker{std::move(file), std::move(filter), {}};
  if (tracker.file.empty()) return tracker;
  for (auto& [label, g] : read_window_state_file(tracker.file)) {
    if (is_tracked(label, tracker.filter)) tracker.states.emplace_back(std::move(label), g);
  }
  return tracker;
}

std::optional<WindowGeometry> saved_geometry(const WindowStateTracker& tracker,
                                             std::string_view label) {
  if (!is_tracked(label, tracker.filter)) return std::nullopt;
  const WindowGeometry* g = find_state(tracker.states, label);
  if (!g) return std::nullopt;
  return *g;
}

WindowGeometry settle(const std::optional<WindowGeometry>& before, WindowGeometry now) {
  if (!now.maximized && !now.fullscreen) {
    now.prev_x = now.x;
    now.prev_y = now.y;
    return now;
  }
  if (before) {
    now.width = before->width;
    now.height = before->height;
    now.prev_x = before->prev_x;
    now.prev_y = before->prev_y;
  } else {
    // First seen already maximized: the only known position and size are the maximized ones.
    now.prev_x = now.x;
    now.prev_y = now.y;
  }
  return now;
}

void remember(WindowStateTracker& tracker, std::string_view label, const WindowGeometry& captured) {
  if (!is_tracked(label, tracker.filter)) return;
  const WindowGeometry* known = find_state(tracker.states, label);
  std::optional<WindowGeometry> before;
  if (known) before = *known;
  put_state(tracker.states, label, settle(before, captured));
}

Restoration restoration(const WindowStateTracker& tracker, std::string_view label,
                        bool configured_visible) {
  Restoration restored{saved_geometry(tracker, label), configured_visible};
  if (restored.geometry) restored.shown = restored.geometry->visible || configured_visible;
  return restored;
}

void remember_hidden(WindowStateTracker& tracker, std::string_view label) {
  auto known = saved_geometry(tracker, label);
  if (!known) return;
  known->visible = false;
  put_state(tracker.states, label, *known);
}

Status save(const WindowStateTracker& tracker) {
  if (tracker.file.empty()) return fail("the configuration folder is unknown");
  WindowStates tracked;
  for (const auto& [label, g] : tracker.states) {
    if (is_tracked(label, tracker.filter)) tracked.emplace_back(label, g);
  }
  return write_window_state_file(tracker.file, tracked);
}

}  // namespace pellora::platform::window_state
