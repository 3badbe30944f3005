#pragma once
// Where a new window goes, the same on every backend. A saved place of its own (the window-state
// facility) is put back over this afterwards.
#include <optional>

#include "platform/app.h"

namespace pellora::platform::core {

// The builder's position, else the entry's x and y (when both are set), else the place a page's
// window.open asked for. Unset: the entry's centring, or else the window system's own placement.
std::optional<Point> requested_place(const WindowBuilder& builder);

}  // namespace pellora::platform::core
