#include "platform/win32/window_state_win32.h"

#include <algorithm>
#include <climits>
#include <cmath>

// After windows.h (through the header), which it builds on.
#include <shellscalingapi.h>

namespace pellora::platform::win32 {
namespace {

using window_state::WindowGeometry;

BOOL CALLBACK collect_monitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  auto& found = *reinterpret_cast<window_state::Monitors*>(data);
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  if (!GetMonitorInfoW(monitor, &info)) return TRUE;
  const RECT& a = info.rcMonitor;
  const RECT& w = info.rcWork;
  if (a.right <= a.left || a.bottom <= a.top) return TRUE;
  if (info.dwFlags & MONITORINFOF_PRIMARY) found.primary = found.list.size();
  found.list.push_back({{a.left, a.top, a.right - a.left, a.bottom - a.top},
                        {w.left, w.top, w.right - w.left, w.bottom - w.top}});
  return TRUE;
}

// How far the work area of the monitor nearest `rect` is from that monitor's corner: what turns
// a placement's work-area coordinates into screen coordinates.
POINT work_area_offset(const RECT& rect) {
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  if (!GetMonitorInfoW(MonitorFromRect(&rect, MONITOR_DEFAULTTONEAREST), &info)) return {0, 0};
  return {info.rcWork.left - info.rcMonitor.left, info.rcWork.top - info.rcMonitor.top};
}

SIZE frame_for_style(LONG_PTR style, HWND hwnd) {
  RECT rect{0, 0, 0, 0};
  AdjustWindowRectEx(&rect, static_cast<DWORD>(style), GetMenu(hwnd) != nullptr,
                     static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)));
  return {rect.right - rect.left, rect.bottom - rect.top};
}

int to_int(uint32_t v) { return static_cast<int>(std::min<uint32_t>(v, INT_MAX)); }

// The size is kept in logical pixels (physical ones at 100 %), the position in the screen's
// physical coordinates, the only ones that place a window across monitors of different scales:
// a window saved on a 150 % monitor and restored on a 100 % one keeps its logical size.
UINT dpi_at(const RECT& rect) {
  UINT dpi_x = 0, dpi_y = 0;
  if (FAILED(GetDpiForMonitor(MonitorFromRect(&rect, MONITOR_DEFAULTTONEAREST), MDT_EFFECTIVE_DPI,
                              &dpi_x, &dpi_y)) ||
      dpi_x == 0) {
    return 96;
  }
  return dpi_x;
}

bool stretched_place(const WindowGeometry& g) { return g.maximized || g.fullscreen; }

}  // namespace

window_state::Monitors connected_monitors() {
  window_state::Monitors found;
  EnumDisplayMonitors(nullptr, nullptr, collect_monitor, reinterpret_cast<LPARAM>(&found));
  return found;
}

WindowGeometry capture_geometry(const Window& window) {
  HWND hwnd = window.hwnd;
  WINDOWPLACEMENT placement{};
  placement.length = sizeof(placement);
  GetWindowPlacement(hwnd, &placement);
  LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
  if (window.fullscreen) {
    placement = window.normal_placement;
    style = window.normal_style;
  }
  RECT normal = placement.rcNormalPosition;
  const POINT offset = work_area_offset(normal);
  OffsetRect(&normal, offset.x, offset.y);
  const SIZE frame = frame_for_style(style, hwnd);

  WindowGeometry g;
  const double scale = dpi_at(normal) / 96.0;
  g.width = static_cast<uint32_t>(
      std::lround(std::max(normal.right - normal.left - frame.cx, 0L) / scale));
  g.height = static_cast<uint32_t>(
      std::lround(std::max(normal.bottom - normal.top - frame.cy, 0L) / scale));
  g.prev_x = normal.left;
  g.prev_y = normal.top;
  g.maximized =
      placement.showCmd == SW_SHOWMAXIMIZED ||
      (placement.showCmd == SW_SHOWMINIMIZED && (placement.flags & WPF_RESTORETOMAXIMIZED) != 0);
  g.fullscreen = window.fullscreen;
  g.x = g.prev_x;
  g.y = g.prev_y;
  RECT now{};
  if ((g.maximized || g.fullscreen) && !IsIconic(hwnd) && GetWindowRect(hwnd, &now)) {
    g.x = now.left;
    g.y = now.top;
  }
  g.visible = IsWindowVisible(hwnd) != FALSE;
  g.decorated = (style & WS_CAPTION) == WS_CAPTION;
  return g;
}

void apply_geometry(Window& window, const WindowGeometry& g) {
  HWND hwnd = window.hwnd;
  LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
  const LONG_PTR decorated_style = g.decorated ? (style | WS_CAPTION) : (style & ~WS_CAPTION);
  if (decorated_style != style) {
    SetWindowLongPtrW(hwnd, GWL_STYLE, decorated_style);
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  }
  const SIZE frame = frame_extent(hwnd);
  const int saved_x = stretched_place(g) ? g.prev_x : g.x;
  const int saved_y = stretched_place(g) ? g.prev_y : g.y;
  const RECT saved_at{saved_x, saved_y, saved_x + 1, saved_y + 1};
  const double scale = dpi_at(saved_at) / 96.0;
  int width = static_cast<int>(std::lround(to_int(g.width) * scale));
  int height = static_cast<int>(std::lround(to_int(g.height) * scale));
  if (width <= 0 || height <= 0) {
    RECT client{};
    GetClientRect(hwnd, &client);
    width = client.right;
    height = client.bottom;
  }
  const bool stretched = g.maximized || g.fullscreen;
  const window_state::Placement placed = window_state::fit_to_monitors(
      connected_monitors(), {stretched ? g.prev_x : g.x, stretched ? g.prev_y : g.y, width, height},
      {frame.cx, frame.cy});

  RECT outer{placed.x, placed.y, placed.x + placed.width + frame.cx,
             placed.y + placed.height + frame.cy};
  const POINT offset = work_area_offset(outer);
  OffsetRect(&outer, -offset.x, -offset.y);
  WINDOWPLACEMENT placement{};
  placement.length = sizeof(placement);
  placement.showCmd = SW_HIDE;  // not shown yet: the caller shows it once everything is in place
  placement.ptMinPosition = {-1, -1};
  placement.ptMaxPosition = {-1, -1};
  placement.rcNormalPosition = outer;
  // The size is already the one for the monitor it lands on.
  window.placing = true;
  SetWindowPlacement(hwnd, &placement);
  window.placing = false;
  window.start_maximized = g.maximized;
  window.start_fullscreen = g.fullscreen;
}

}  // namespace pellora::platform::win32
