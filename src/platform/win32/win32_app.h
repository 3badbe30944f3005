#pragma once
// The Win32 backend's own records behind the platform handles. Only win32/*.cpp include this.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app.h"
#include "platform/bridge/bridge.h"
#include "platform/core/native.h"
#include "platform/local_content.h"
#include "platform/opener/launch_gate.h"
#include "platform/window_state/tracker.h"

namespace pellora::platform {

namespace win32 {

struct WebViewHost;
struct WebViewEnvironment;


}  // namespace win32

// The Win32 part of a window (Window::native): the top-level window, whose client area holds its
// web view (web_view.cpp), which the hooks serve.
struct NativeWindow {
  Window* shared = nullptr;  // the window's record in App::windows, which owns this one
  HWND hwnd = nullptr;
  // Least and greatest page-area (client) sizes; the frame is added when the system asks.
  std::optional<int> min_width, min_height, max_width, max_height;
  HBRUSH background = nullptr;  // the entry's background colour, when it has one
  // Full screen is the window's own state on this desktop: the frame comes off and the window
  // covers its monitor; these bring it back.
  bool fullscreen = false;
  LONG_PTR normal_style = 0;
  WINDOWPLACEMENT normal_placement{};
  bool start_maximized = false;   // the entry or the saved state says maximized: shown so
  bool start_fullscreen = false;  // the saved state was full screen: made so once shown
  UINT dpi = 96;                  // of the monitor the window is on, as the system last said
  bool placing = false;  // being put where its size was made for: a scale change keeps the size
  bool closing = false;  // the close is under way: a closing window is not captured
  std::shared_ptr<win32::WebViewHost> web_view;  // web_view.cpp
};

// The toolkit's part of the application (platform/core/native.h).
struct NativeApp {
  HWND message_window = nullptr;  // receives posted tasks and the hand-over of a second start
  HICON default_icon_large = nullptr, default_icon_small = nullptr;
  HANDLE instance_mutex = nullptr;  // held for the life of the process

  std::shared_ptr<win32::WebViewEnvironment> web_environment;  // web_view.cpp
  // The items of the menu bars by command id (FIRST_MENU_COMMAND + index).
  std::vector<MenuItem> menu_commands;
  HACCEL accelerators = nullptr;
};

namespace win32 {

// Messages of the hidden message window.
inline constexpr UINT MSG_TASK = WM_APP + 1;      // lParam: a PostedTask to run
inline constexpr UINT MSG_READY = WM_APP + 2;     // the configured windows exist: run the setup
inline constexpr UINT MSG_ACTIVATE = WM_APP + 3;  // a second start asks for the main window
inline constexpr UINT FIRST_MENU_COMMAND = 0x1000;

// The class of the message window; its window name is the application identifier, which is how
// a second start finds the running program.
inline constexpr wchar_t MESSAGE_WINDOW_CLASS[] = L"PelloraMessageWindow";
inline constexpr wchar_t WINDOW_CLASS[] = L"PelloraWindow";

// In this backend's code a window is its Win32 part; `shared` leads to the rest.
using Window = NativeWindow;

using core::live_windows;
inline Window* find_window(App& app, std::string_view label) {
  return core::find_native_window(app, label);
}
Window* find_window(App& app, HWND hwnd);
// The window a second start brings to the front: the first configured one, else any.
Window* main_window(App& app);
void bring_to_front(HWND hwnd);
// single_instance.cpp: what a second start's hand-over does in the running program.
void activate_main_window(App& app);
// session_end.cpp: answers WM_QUERYENDSESSION and WM_ENDSESSION of a top-level window (true, with
// `result` set); false for any other message.
bool answer_session_end(App& app, UINT message, WPARAM wparam, LRESULT& result);

// app.cpp: the icon every window gets that has none of its own.
void set_default_icon(App& app, const RgbaImage& image);

// window.cpp
void register_window_class(App& app);
// What the frame (borders, title bar, menu bar) adds to the window's page area.
SIZE frame_extent(HWND hwnd);
void toggle_fullscreen(Window& window);

// menu_bar.cpp
void attach_menu_bar(App& app, Window& window);
// WM_COMMAND of a menu item or accelerator in `window`; false when the id is not a menu item.
bool run_menu_command(App& app, Window& window, UINT id);

// single_instance.cpp
// Takes the per-user instance mutex. When another program holds it, asks that one to bring its
// main window to the front, and answers that this start ends with status 0.
std::optional<StartEnded> claim_single_instance(App& app);

}  // namespace win32
}  // namespace pellora::platform
