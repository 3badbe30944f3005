// The window and web-view facilities of the script bridge on Windows: queries about the caller's
// window (or the window named by "label") answered from the window manager, and the commands
// this backend has nothing behind. Sizes and positions are physical pixels, as the page's window
// API expects; the scale is the one the system applies to this program's windows.
#include <windows.h>
// After windows.h, which it builds on.
#include <shellscalingapi.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/core/window_facility.h"
#include "platform/win32/web_view.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_app.h"

namespace pellora::platform {
namespace {

using bridge::answer_now;
using bridge::FacilityCall;
using bridge::FacilityCommands;
using core::position_json;
using core::window_flag;
using core::window_query;
using nlohmann::json;

// The scale the system draws the window at (this program is per-monitor aware): its monitor's.
double scale_of(HWND hwnd) {
  const UINT dpi = hwnd ? GetDpiForWindow(hwnd) : GetDpiForSystem();
  return dpi > 0 ? dpi / 96.0 : 1.0;
}

double scale_of(HMONITOR monitor) {
  UINT dpi_x = 0, dpi_y = 0;
  if (FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y)) || dpi_x == 0) {
    return scale_of(HWND{nullptr});
  }
  return dpi_x / 96.0;
}

json size_json(const RECT& r) { return core::size_json(r.right - r.left, r.bottom - r.top); }

window_state::Rect rect_of(const RECT& r) {
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

json monitor_json(HMONITOR monitor) {
  MONITORINFOEXW info{};
  info.cbSize = sizeof info;
  if (!monitor || !GetMonitorInfoW(monitor, &info)) return core::monitor_json(std::nullopt);
  return core::monitor_json(core::MonitorReport{win32::to_utf8(info.szDevice),
                                                rect_of(info.rcMonitor), rect_of(info.rcWork),
                                                scale_of(monitor)});
}

bool has_style(HWND hwnd, LONG_PTR bits) {
  return (GetWindowLongPtrW(hwnd, GWL_STYLE) & bits) != 0;
}

RECT client_rect(HWND hwnd) {
  RECT r{};
  GetClientRect(hwnd, &r);
  return r;
}

bool prefers_dark_theme() {
  DWORD light = 1, size = sizeof light;
  const LSTATUS read = RegGetValueW(
      HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
      L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
  return read == ERROR_SUCCESS && light == 0;
}

}  // namespace

namespace native {

FacilityCommands window_commands() {
  FacilityCommands c;
  c["primary_monitor"] = answer_now([](App&, const FacilityCall&) -> Result<json> {
    return monitor_json(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY));
  });
  c["available_monitors"] = answer_now([](App&, const FacilityCall&) -> Result<json> {
    json list = json::array();
    EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR monitor, HDC, LPRECT, LPARAM data) -> BOOL {
          reinterpret_cast<json*>(data)->push_back(monitor_json(monitor));
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&list));
    return list;
  });
  c["monitor_from_point"] = answer_now([](App&, const FacilityCall& call) -> Result<json> {
    auto asked = core::point_argument(call);
    if (!asked) return fail(asked.error());
    const POINT point{static_cast<LONG>(asked->first), static_cast<LONG>(asked->second)};
    return monitor_json(MonitorFromPoint(point, MONITOR_DEFAULTTONULL));
  });
  c["cursor_position"] = answer_now([](App&, const FacilityCall&) -> Result<json> {
    POINT point{};
    if (!GetCursorPos(&point)) return fail("the pointer's position is not known");
    return position_json(point.x, point.y);
  });
  c["title"] = window_query([](NativeWindow& w, const FacilityCall&) -> Result<json> {
    std::wstring title(static_cast<std::size_t>(GetWindowTextLengthW(w.hwnd)) + 1, L'\0');
    title.resize(static_cast<std::size_t>(GetWindowTextW(w.hwnd, title.data(), int(title.size()))));
    return json(win32::to_utf8(title));
  });
  c["scale_factor"] = window_query(
      [](NativeWindow& w, const FacilityCall&) -> Result<json> { return json(scale_of(w.hwnd)); });
  c["inner_size"] = window_query([](NativeWindow& w, const FacilityCall&) -> Result<json> {
    return size_json(client_rect(w.hwnd));
  });
  c["inner_position"] = window_query([](NativeWindow& w, const FacilityCall&) -> Result<json> {
    POINT origin{0, 0};
    ClientToScreen(w.hwnd, &origin);
    return position_json(origin.x, origin.y);
  });
  c["outer_size"] = window_query([](NativeWindow& w, const FacilityCall&) -> Result<json> {
    RECT r{};
    GetWindowRect(w.hwnd, &r);
    return size_json(r);
  });
  c["outer_position"] = window_query([](NativeWindow& w, const FacilityCall&) -> Result<json> {
    RECT r{};
    GetWindowRect(w.hwnd, &r);
    return position_json(r.left, r.top);
  });
  c["current_monitor"] = window_query([](NativeWindow& w, const FacilityCall&) -> Result<json> {
    return monitor_json(MonitorFromWindow(w.hwnd, MONITOR_DEFAULTTONEAREST));
  });
  c["is_maximized"] = window_flag([](NativeWindow& w) { return IsZoomed(w.hwnd) != FALSE; });
  c["is_minimized"] = window_flag([](NativeWindow& w) { return IsIconic(w.hwnd) != FALSE; });
  c["is_fullscreen"] = window_flag([](NativeWindow& w) { return w.fullscreen; });
  c["is_always_on_top"] = window_flag([](NativeWindow& w) {
    return (GetWindowLongPtrW(w.hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
  });
  c["is_focused"] = window_flag([](NativeWindow& w) { return GetForegroundWindow() == w.hwnd; });
  c["is_decorated"] = window_flag([](NativeWindow& w) { return has_style(w.hwnd, WS_CAPTION); });
  c["is_resizable"] = window_flag([](NativeWindow& w) { return has_style(w.hwnd, WS_THICKFRAME); });
  c["is_maximizable"] =
      window_flag([](NativeWindow& w) { return has_style(w.hwnd, WS_MAXIMIZEBOX); });
  c["is_minimizable"] =
      window_flag([](NativeWindow& w) { return has_style(w.hwnd, WS_MINIMIZEBOX); });
  c["is_closable"] = window_flag([](NativeWindow& w) {
    HMENU system = GetSystemMenu(w.hwnd, FALSE);
    return !system || (GetMenuState(system, SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED) == 0;
  });
  c["is_visible"] = window_flag([](NativeWindow& w) { return IsWindowVisible(w.hwnd) != FALSE; });
  c["is_enabled"] = window_flag([](NativeWindow& w) { return IsWindowEnabled(w.hwnd) != FALSE; });
  c["theme"] = window_query([](NativeWindow&, const FacilityCall&) -> Result<json> {
    return json(prefers_dark_theme() ? "dark" : "light");
  });
  c["internal_toggle_maximize"] =
      window_query([](NativeWindow& w, const FacilityCall&) -> Result<json> {
        if (has_style(w.hwnd, WS_THICKFRAME))
          ShowWindow(w.hwnd, IsZoomed(w.hwnd) ? SW_RESTORE : SW_MAXIMIZE);
        return json();
      });
  return c;
}

FacilityCommands webview_commands() {
  FacilityCommands c;
  // Each web view fills its window's client area.
  c["webview_position"] = core::webview_query(
      [](NativeWindow&, const FacilityCall&) { return Result<json>(position_json(0, 0)); });
  c["webview_size"] = core::webview_query([](NativeWindow& w, const FacilityCall&) {
    return Result<json>(size_json(client_rect(w.hwnd)));
  });
  c["internal_toggle_devtools"] =
      core::webview_query([](NativeWindow&, const FacilityCall&) -> Result<json> {
        return fail("developer tools are not enabled for this web view");
      });
  return c;
}

bool run_script_now(App&, NativeWindow& window, const std::string& script) {
  return window.web_view && win32::run_script_now(*window.web_view, script);
}

}  // namespace native

bridge::BackendParts bridge::backend_parts() { return core::desktop_backend_parts(); }

}  // namespace pellora::platform
