// The window and web-view facilities of the script bridge on Windows: queries about the caller's
// window (or the window named by "label") answered from the window manager, and the commands
// this backend has nothing behind. Sizes and positions are physical pixels, as the page's window
// API expects; the scale is the one the system applies to this program's windows.
#include <windows.h>
// After windows.h, which it builds on.
#include <shellscalingapi.h>

#include <functional>
#include <string>

#include "platform/bridge/backend.h"
#include "platform/win32/web_view.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_app.h"

namespace pellora::platform::bridge {
namespace {

using nlohmann::json;
using win32::Window;

Window* target_window(App& app, const FacilityCall& call) {
  return win32::find_window(app, core::target_label(call));
}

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

json size_json(const RECT& r) {
  return {{"width", r.right - r.left}, {"height", r.bottom - r.top}};
}
json position_json(LONG x, LONG y) { return {{"x", x}, {"y", y}}; }

json monitor_json(HMONITOR monitor) {
  MONITORINFOEXW info{};
  info.cbSize = sizeof info;
  if (!monitor || !GetMonitorInfoW(monitor, &info)) return json();
  return {{"name", win32::to_utf8(info.szDevice)},
          {"size", size_json(info.rcMonitor)},
          {"position", position_json(info.rcMonitor.left, info.rcMonitor.top)},
          {"workArea",
           {{"size", size_json(info.rcWork)},
            {"position", position_json(info.rcWork.left, info.rcWork.top)}}},
          {"scaleFactor", scale_of(monitor)}};
}

// A query about one window: the caller's, or the one named by "label".
using WindowQuery = std::function<Result<json>(Window& window, const FacilityCall& call)>;
FacilityHandler on_window(const char* missing, WindowQuery query) {
  return answer_now(
      [missing, query = std::move(query)](App& app, const FacilityCall& call) -> Result<json> {
        Window* w = target_window(app, call);
        if (!w || !w->hwnd) return fail(missing);
        return query(*w, call);
      });
}
FacilityHandler window_query(WindowQuery query) {
  return on_window("window not found", std::move(query));
}
// A yes-or-no property of the window.
FacilityHandler window_flag(std::function<bool(Window&)> flag) {
  return window_query([flag = std::move(flag)](Window& w, const FacilityCall&) -> Result<json> {
    return json(flag(w));
  });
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
    auto x = call.args.find("x"), y = call.args.find("y");
    if (x == call.args.end() || y == call.args.end() || !x->is_number() || !y->is_number()) {
      return fail("arguments x and y must be numbers");
    }
    const POINT point{static_cast<LONG>(x->get<double>()), static_cast<LONG>(y->get<double>())};
    return monitor_json(MonitorFromPoint(point, MONITOR_DEFAULTTONULL));
  });
  c["cursor_position"] = answer_now([](App&, const FacilityCall&) -> Result<json> {
    POINT point{};
    if (!GetCursorPos(&point)) return fail("the pointer's position is not known");
    return position_json(point.x, point.y);
  });
  c["title"] = window_query([](Window& w, const FacilityCall&) -> Result<json> {
    std::wstring title(static_cast<std::size_t>(GetWindowTextLengthW(w.hwnd)) + 1, L'\0');
    title.resize(static_cast<std::size_t>(GetWindowTextW(w.hwnd, title.data(), int(title.size()))));
    return json(win32::to_utf8(title));
  });
  c["scale_factor"] = window_query(
      [](Window& w, const FacilityCall&) -> Result<json> { return json(scale_of(w.hwnd)); });
  c["inner_size"] = window_query([](Window& w, const FacilityCall&) -> Result<json> {
    return size_json(client_rect(w.hwnd));
  });
  c["inner_position"] = window_query([](Window& w, const FacilityCall&) -> Result<json> {
    POINT origin{0, 0};
    ClientToScreen(w.hwnd, &origin);
    return position_json(origin.x, origin.y);
  });
  c["outer_size"] = window_query([](Window& w, const FacilityCall&) -> Result<json> {
    RECT r{};
    GetWindowRect(w.hwnd, &r);
    return size_json(r);
  });
  c["outer_position"] = window_query([](Window& w, const FacilityCall&) -> Result<json> {
    RECT r{};
    GetWindowRect(w.hwnd, &r);
    return position_json(r.left, r.top);
  });
  c["current_monitor"] = window_query([](Window& w, const FacilityCall&) -> Result<json> {
    return monitor_json(MonitorFromWindow(w.hwnd, MONITOR_DEFAULTTONEAREST));
  });
  c["is_maximized"] = window_flag([](Window& w) { return IsZoomed(w.hwnd) != FALSE; });
  c["is_minimized"] = window_flag([](Window& w) { return IsIconic(w.hwnd) != FALSE; });
  c["is_fullscreen"] = window_flag([](Window& w) { return w.fullscreen; });
  c["is_always_on_top"] = window_flag(
      [](Window& w) { return (GetWindowLongPtrW(w.hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; });
  c["is_focused"] = window_flag([](Window& w) { return GetForegroundWindow() == w.hwnd; });
  c["is_decorated"] = window_flag([](Window& w) { return has_style(w.hwnd, WS_CAPTION); });
  c["is_resizable"] = window_flag([](Window& w) { return has_style(w.hwnd, WS_THICKFRAME); });
  c["is_maximizable"] = window_flag([](Window& w) { return has_style(w.hwnd, WS_MAXIMIZEBOX); });
  c["is_minimizable"] = window_flag([](Window& w) { return has_style(w.hwnd, WS_MINIMIZEBOX); });
  c["is_closable"] = window_flag([](Window& w) {
    HMENU system = GetSystemMenu(w.hwnd, FALSE);
    return !system || (GetMenuState(system, SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED) == 0;
  });
  c["is_visible"] = window_flag([](Window& w) { return IsWindowVisible(w.hwnd) != FALSE; });
  c["is_enabled"] = window_flag([](Window& w) { return IsWindowEnabled(w.hwnd) != FALSE; });
  c["theme"] = window_query([](Window&, const FacilityCall&) -> Result<json> {
    return json(prefers_dark_theme() ? "dark" : "light");
  });
  c["internal_toggle_maximize"] = window_query([](Window& w, const FacilityCall&) -> Result<json> {
    if (has_style(w.hwnd, WS_THICKFRAME))
      ShowWindow(w.hwnd, IsZoomed(w.hwnd) ? SW_RESTORE : SW_MAXIMIZE);
    return json();
  });
  return c;
}

FacilityCommands webview_commands() {
  FacilityCommands c;
  // Each web view fills its window's client area.
  c["webview_position"] = on_window("webview not found", [](Window&, const FacilityCall&) {
    return Result<json>(position_json(0, 0));
  });
  c["webview_size"] = on_window("webview not found", [](Window& w, const FacilityCall&) {
    return Result<json>(size_json(client_rect(w.hwnd)));
  });
  c["internal_toggle_devtools"] =
      on_window("webview not found", [](Window&, const FacilityCall&) -> Result<json> {
        return fail("developer tools are not enabled for this web view");
      });
  return c;
}

bool run_in_webview(App& app, std::string_view webview, const std::string& script) {
  Window* window = win32::find_window(app, webview);
  if (!window || !window->web_view) return false;
  return win32::run_script_now(*window->web_view, script);
}

}  // namespace

BackendParts backend_parts() {
  return {window_commands(), webview_commands(), labels_of_windows<App>,
          desktop_unsupported_commands(), run_in_webview};
}

}  // namespace pellora::platform::bridge
