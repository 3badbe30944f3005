// Top-level windows made from a WindowBuilder. The entry's width and height are the page area's,
// which on this desktop is the client area: the frame and the menu bar are added around it.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "platform/core/requested_place.h"
#include "platform/win32/web_view.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_app.h"
#include "platform/win32/window_state_win32.h"

namespace pellora::platform {
namespace win32 {
namespace {

int pixels(double logical) { return static_cast<int>(std::lround(logical)); }
// Logical pixels of a window on its monitor (96 dots per inch is 100 %) in physical ones.
int pixels(double logical, UINT dpi) { return pixels(logical * dpi / 96.0); }

void on_close(App& app, Window& window) {
  core::window_close_requested(app, window.shared->label);
  window.closing = true;
  DestroyWindow(window.hwnd);  // the shell never cancels a close
}

void on_destroyed(App& app, HWND hwnd) {
  Window* window = find_window(app, hwnd);
  if (!window) return;
  const std::string label = window->shared->label;
  if (window->web_view) close_web_view(*window->web_view);
  core::forget_listeners(app, label);
  if (window->background) DeleteObject(window->background);
  // Frees this record with the window's.
  std::erase_if(app.windows, [window](const auto& w) { return w->native.get() == window; });
  core::window_destroyed(app, label);
}

void limit_size(Window& window, MINMAXINFO& info) {
  const SIZE frame = frame_extent(window.hwnd);
  if (window.min_width) info.ptMinTrackSize.x = *window.min_width + frame.cx;
  if (window.min_height) info.ptMinTrackSize.y = *window.min_height + frame.cy;
  if (window.max_width) info.ptMaxTrackSize.x = *window.max_width + frame.cx;
  if (window.max_height) info.ptMaxTrackSize.y = *window.max_height + frame.cy;
}

LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  App* app = reinterpret_cast<App*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  Window* window = app ? find_window(*app, hwnd) : nullptr;
  if (!app || !window) return DefWindowProcW(hwnd, message, wparam, lparam);
  if (LRESULT answer = 0; answer_session_end(*app, message, wparam, answer)) return answer;
  switch (message) {
    case WM_CLOSE:
      on_close(*app, *window);
      return 0;
    case WM_DESTROY:
      on_destroyed(*app, hwnd);
      return 0;
    case WM_GETMINMAXINFO:
      limit_size(*window, *reinterpret_cast<MINMAXINFO*>(lparam));
      return 0;
    case WM_COMMAND:
      if (run_menu_command(*app, *window, LOWORD(wparam))) return 0;
      break;
    case WM_ERASEBKGND:
      if (window->background) {
        RECT client;
        GetClientRect(hwnd, &client);
        FillRect(reinterpret_cast<HDC>(wparam), &client, window->background);
        return 1;
      }
      break;
    case WM_SIZE:
      if (window->web_view) fit_web_view(*window->web_view);
      core::window_geometry_changed(*app, window->shared->label);
      break;
    case WM_MOVE:
      if (window->web_view) web_view_moved(*window->web_view);
      core::window_geometry_changed(*app, window->shared->label);
      break;
    case WM_DPICHANGED: {
      // Moved to a monitor of another scale: the system's suggested rectangle keeps the window's
      // logical size there.
      const RECT& suggested = *reinterpret_cast<const RECT*>(lparam);
      const UINT dpi = HIWORD(wparam);
      auto rescale = [&](std::optional<int>& size, UINT old_dpi) {
        if (size) *size = pixels(*size * 96.0 / old_dpi, dpi);
      };
      const UINT old_dpi = window->dpi ? window->dpi : 96;
      rescale(window->min_width, old_dpi);
      rescale(window->min_height, old_dpi);
      rescale(window->max_width, old_dpi);
      rescale(window->max_height, old_dpi);
      window->dpi = dpi;
      if (!window->placing) {
        SetWindowPos(hwnd, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                     suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
      }
      return 0;
    }
    case WM_ACTIVATE:
      // Activated, not minimized: the page takes the keyboard focus, as after Alt+Tab.
      if (LOWORD(wparam) != WA_INACTIVE && !HIWORD(wparam) && window->web_view) {
        DefWindowProcW(hwnd, message, wparam, lparam);
        focus_web_view(*window->web_view);
        return 0;
      }
      break;
    case WM_SETFOCUS:
      if (window->web_view) focus_web_view(*window->web_view);
      return 0;
    case WM_SHOWWINDOW:
      // Sent before the visibility changes; lParam 0 means a program's own ShowWindow call, as
      // opposed to the system hiding the windows of a minimized owner.
      if (!wparam && lparam == 0 && !window->closing) {
        core::window_hidden(*app, window->shared->label);
      }
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

std::pair<DWORD, DWORD> styles_for(const WindowEntry& entry) {
  DWORD style = entry.decorations ? WS_OVERLAPPEDWINDOW : (WS_POPUP | WS_THICKFRAME);
  if (!entry.resizable) style &= ~static_cast<DWORD>(WS_THICKFRAME);
  if (!entry.resizable || !entry.maximizable) style &= ~static_cast<DWORD>(WS_MAXIMIZEBOX);
  if (!entry.minimizable) style &= ~static_cast<DWORD>(WS_MINIMIZEBOX);
  DWORD ex_style = 0;
  if (entry.always_on_top) ex_style |= WS_EX_TOPMOST;
  if (entry.skip_taskbar) ex_style |= WS_EX_TOOLWINDOW;
  if (!entry.focusable) ex_style |= WS_EX_NOACTIVATE;
  return {style, ex_style};
}

std::wstring title_of(const App& app, const WindowEntry& entry) {
  return to_wide(entry.title ? *entry.title
                             : app.config.display_name.value_or(app.config.identifier));
}

}  // namespace

void register_window_class(App& app) {
  WNDCLASSEXW klass{};
  klass.cbSize = sizeof(klass);
  klass.lpfnWndProc = window_proc;
  klass.hInstance = GetModuleHandleW(nullptr);
  klass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // the arrow
  klass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  klass.hIcon = app.native->default_icon_large;
  klass.hIconSm = app.native->default_icon_small;
  klass.lpszClassName = WINDOW_CLASS;
  RegisterClassExW(&klass);
}

SIZE frame_extent(HWND hwnd) {
  RECT rect{0, 0, 0, 0};
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
  const auto ex_style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE));
  AdjustWindowRectEx(&rect, style, GetMenu(hwnd) != nullptr, ex_style);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

void toggle_fullscreen(Window& window) {
  HWND hwnd = window.hwnd;
  if (!window.fullscreen) {
    window.normal_style = GetWindowLongPtrW(hwnd, GWL_STYLE);
    window.normal_placement.length = sizeof(WINDOWPLACEMENT);
    GetWindowPlacement(hwnd, &window.normal_placement);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &monitor);
    window.fullscreen = true;
    SetWindowLongPtrW(hwnd, GWL_STYLE,
                      window.normal_style & ~static_cast<LONG_PTR>(WS_OVERLAPPEDWINDOW));
    const RECT& r = monitor.rcMonitor;
    SetWindowPos(hwnd, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
  } else {
    window.fullscreen = false;
    SetWindowLongPtrW(hwnd, GWL_STYLE, window.normal_style);
    SetWindowPlacement(hwnd, &window.normal_placement);
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
  }
}

}  // namespace win32

namespace native {

Status build_window(App& app, Window& shared, WindowBuilder builder) {
  const WindowEntry& entry = builder.entry;
  shared.native = {new NativeWindow(), [](NativeWindow* part) { delete part; }};
  win32::Window& window = *shared.native;
  window.shared = &shared;
  if (entry.background_color) {
    const Color& c = *entry.background_color;
    window.background = CreateSolidBrush(RGB(c.red, c.green, c.blue));
  }

  const auto [style, ex_style] = win32::styles_for(entry);
  HWND hwnd = CreateWindowExW(ex_style, win32::WINDOW_CLASS, win32::title_of(app, entry).c_str(),
                              style, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                              nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!hwnd) return fail("the window \"" + entry.label + "\" could not be created");
  window.hwnd = hwnd;
  // The entry's sizes are logical pixels: physical ones at the scale of the window's monitor.
  window.dpi = GetDpiForWindow(hwnd);
  if (window.dpi == 0) window.dpi = 96;
  const UINT dpi = window.dpi;
  if (entry.min_width) window.min_width = win32::pixels(*entry.min_width, dpi);
  if (entry.min_height) window.min_height = win32::pixels(*entry.min_height, dpi);
  if (entry.max_width) window.max_width = win32::pixels(*entry.max_width, dpi);
  if (entry.max_height) window.max_height = win32::pixels(*entry.max_height, dpi);
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&app));
  if (!entry.closable)
    EnableMenuItem(GetSystemMenu(hwnd, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
  win32::attach_menu_bar(app, window);

  // The page area of the entry, the frame around it; placed where the builder or entry says,
  // centred on the primary monitor's work area when asked, else where the system cascades it.
  const SIZE frame = win32::frame_extent(hwnd);
  int width = win32::pixels(entry.width, dpi), height = win32::pixels(entry.height, dpi);
  if (window.min_width) width = std::max(width, *window.min_width);
  if (window.min_height) height = std::max(height, *window.min_height);
  if (window.max_width) width = std::min(width, *window.max_width);
  if (window.max_height) height = std::min(height, *window.max_height);
  const std::optional<Point> position = core::requested_place(builder);
  UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
  int x = 0, y = 0;
  if (position) {
    x = win32::pixels(position->x);
    y = win32::pixels(position->y);
  } else if (entry.center) {
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    x = work.left + std::max((work.right - work.left - width - frame.cx) / 2, 0L);
    y = work.top + std::max((work.bottom - work.top - height - frame.cy) / 2, 0L);
  } else {
    flags |= SWP_NOMOVE;
  }
  {
    // A screen smaller than the entry asks for (a first start on 1366 x 768): the window fits the
    // work area of the monitor it lands on, as a restored one does.
    RECT now{};
    GetWindowRect(hwnd, &now);
    const bool placed = (flags & SWP_NOMOVE) == 0;
    const window_state::Placement fitted = window_state::fit_to_monitors(
        win32::connected_monitors(),
        {placed ? x : int(now.left), placed ? y : int(now.top), width, height},
        {frame.cx, frame.cy});
    width = fitted.width;
    height = fitted.height;
    if (placed || fitted.x != now.left || fitted.y != now.top) {
      x = fitted.x;
      y = fitted.y;
      flags &= ~static_cast<UINT>(SWP_NOMOVE);
    }
  }
  SetWindowPos(hwnd, nullptr, x, y, width + frame.cx, height + frame.cy, flags);
  win32::host_web_view(app, window, builder);

  window.start_maximized = entry.maximized;
  const bool shown = core::restore_window(app, window, shared.label, entry.visible);
  int show = shown ? (window.start_maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL) : SW_HIDE;
  if (show != SW_HIDE && !(entry.focus && entry.focusable)) {
    show = show == SW_SHOWMAXIMIZED ? SW_SHOWMAXIMIZED : SW_SHOWNOACTIVATE;
  }
  if (show != SW_HIDE) ShowWindow(hwnd, show);
  if (show != SW_HIDE && (entry.fullscreen || window.start_fullscreen)) {
    win32::toggle_fullscreen(window);
  }
  if (show != SW_HIDE && entry.focus && entry.focusable) SetForegroundWindow(hwnd);
  UpdateWindow(hwnd);
  return ok();
}

void close(App& app, std::string_view label) {
  if (win32::Window* window = win32::find_window(app, label)) {
    PostMessageW(window->hwnd, WM_CLOSE, 0, 0);
  }
}

}  // namespace native

}  // namespace pellora::platform
