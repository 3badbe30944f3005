#include "platform/window_state/placement.h"

#include <algorithm>
#include <optional>

namespace pellora::platform::window_state {
namespace {

bool intersect(const Rect& a, const Rect& b, Rect& common) {
  const int left = std::max(a.x, b.x), top = std::max(a.y, b.y);
  const int right = std::min(a.x + a.width, b.x + b.width);
  const int bottom = std::min(a.y + a.height, b.y + b.height);
  if (right <= left || bottom <= top) return false;
  common = {left, top, right - left, bottom - top};
  return true;
}

// The monitor that holds a usable part of a window of this outer size placed at (x, y).
std::optional<std::size_t> monitor_holding(const Monitors& monitors, int x, int y, int width,
                                           int height) {
  const Rect top{x, y, std::max(width, 1), std::clamp(height, 1, USABLE_HEIGHT)};
  const int need_width = std::min(top.width, USABLE_WIDTH);
  for (std::size_t i = 0; i < monitors.list.size(); ++i) {
    Rect common;
    if (intersect(top, monitors.list[i].area, common) && common.width >= need_width &&
        common.height >= top.height) {
      return i;
    }
  }
  return std::nullopt;
}

}  // namespace

Placement fit_to_monitors(const Monitors& monitors, Placement saved, FrameExtent frame) {
  if (monitors.list.empty()) return saved;
  // Far past any screen, so that no sum below overflows; the clamps that follow decide.
  constexpr int FAR = 1 << 20;
  Placement p = saved;
  p.width = std::clamp(p.width, 1, FAR);
  p.height = std::clamp(p.height, 1, FAR);
  p.x = std::clamp(p.x, -FAR, FAR);
  p.y = std::clamp(p.y, -FAR, FAR);
  const auto home =
      monitor_holding(monitors, p.x, p.y, p.width + frame.width, p.height + frame.height);
  const std::size_t primary = std::min(monitors.primary, monitors.list.size() - 1);
  const Rect& work = monitors.list[home.value_or(primary)].work;
  const Placement wanted = p;
  p.width = std::clamp(p.width, 1, std::max(work.width - frame.width, 1));
  p.height = std::clamp(p.height, 1, std::max(work.height - frame.height, 1));
  if (!home ||
      !monitor_holding(monitors, p.x, p.y, p.width + frame.width, p.height + frame.height)) {
    p.x = work.x + std::max((work.width - p.width - frame.width) / 2, 0);
    p.y = work.y + std::max((work.height - p.height - frame.height) / 2, 0);
  } else if (p.width != wanted.width || p.height != wanted.height) {
    // A window that had to be made smaller was saved for a larger screen: its place on this one
    // would leave parts of it off the work area, so it moves just enough to lie wholly on it. A
    // window that fits keeps the place the user gave it, even partly off screen.
    p.x = std::clamp(p.x, work.x, std::max(work.x + work.width - p.width - frame.width, work.x));
    p.y = std::clamp(p.y, work.y, std::max(work.y + work.height - p.height - frame.height, work.y));
  }
  return p;
}

}  // namespace pellora::platform::window_state
