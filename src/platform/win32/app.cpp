// The toolkit's part of the application: COM, the hidden message window, the message loop, tasks
// posted from any thread, the default icon and the per-user configuration folder.
#include <objbase.h>
#include <shlobj.h>

#include <optional>
#include <utility>

#include "platform/win32/web_view.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_app.h"

namespace pellora::platform {

namespace win32 {
namespace {

struct PostedTask {
  std::function<void()> task;
};

LRESULT CALLBACK message_window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* app = reinterpret_cast<App*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!app) return DefWindowProcW(hwnd, message, wparam, lparam);
  switch (message) {
    case MSG_TASK: {
      std::unique_ptr<PostedTask> posted(reinterpret_cast<PostedTask*>(lparam));
      posted->task();
      return 0;
    }
    case MSG_READY:
      core::run_setup(*app);
      return 0;
    case MSG_ACTIVATE:
      activate_main_window(*app);
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

Status make_message_window(App& app) {
  WNDCLASSEXW klass{};
  klass.cbSize = sizeof(klass);
  klass.lpfnWndProc = message_window_proc;
  klass.hInstance = GetModuleHandleW(nullptr);
  klass.lpszClassName = MESSAGE_WINDOW_CLASS;
  if (!RegisterClassExW(&klass)) return fail("the message window class could not be registered");
  app.native->message_window =
      CreateWindowExW(0, MESSAGE_WINDOW_CLASS, to_wide(app.config.identifier).c_str(), 0, 0, 0, 0,
                      0, HWND_MESSAGE, nullptr, klass.hInstance, nullptr);
  if (!app.native->message_window) return fail("the message window could not be created");
  SetWindowLongPtrW(app.native->message_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&app));
  return ok();
}

// Turns the top-down RGBA image into an icon of the system: a 32-bit colour bitmap with its alpha
// and an all-clear mask, which the alpha overrides.
HICON icon_from(const RgbaImage& image) {
  const std::size_t expected = std::size_t{image.width} * image.height * 4;
  if (image.width == 0 || image.height == 0 || image.rgba.size() != expected) return nullptr;
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof(header);
  header.bV5Width = static_cast<LONG>(image.width);
  header.bV5Height = -static_cast<LONG>(image.height);  // rows top down
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP colour = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS,
                                    &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (!colour || !bits) return nullptr;
  auto* out = static_cast<std::uint8_t*>(bits);
  for (std::size_t i = 0; i < expected; i += 4) {
    out[i] = image.rgba[i + 2];
    out[i + 1] = image.rgba[i + 1];
    out[i + 2] = image.rgba[i];
    out[i + 3] = image.rgba[i + 3];
  }
  HBITMAP mask =
      CreateBitmap(static_cast<int>(image.width), static_cast<int>(image.height), 1, 1, nullptr);
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = colour;
  info.hbmMask = mask;
  HICON icon = mask ? CreateIconIndirect(&info) : nullptr;
  DeleteObject(colour);
  if (mask) DeleteObject(mask);
  return icon;
}

}  // namespace

void set_default_icon(App& app, const RgbaImage& image) {
  // The same image serves the title bar and the task bar; the system scales it.
  app.native->default_icon_large = icon_from(image);
  app.native->default_icon_small = app.native->default_icon_large;
}

Window* find_window(App& app, HWND hwnd) {
  for (Window* window : live_windows(app)) {
    if (window->hwnd == hwnd) return window;
  }
  return nullptr;
}

Window* main_window(App& app) {
  Window* main =
      app.config.windows.empty() ? nullptr : find_window(app, app.config.windows.front().label);
  if (!main && !live_windows(app).empty()) main = live_windows(app).front();
  return main;
}

void bring_to_front(HWND hwnd) {
  if (IsIconic(hwnd)) {
    ShowWindow(hwnd, SW_RESTORE);
  } else if (!IsWindowVisible(hwnd)) {
    ShowWindow(hwnd, SW_SHOW);
  }
  SetForegroundWindow(hwnd);
}

}  // namespace win32

namespace native {

Result<std::optional<StartEnded>> init_app(App& app, const BuildInputs& inputs) {
  app.native = {new NativeApp(), [](NativeApp* part) { delete part; }};
  if (std::optional<StartEnded> ended = win32::claim_single_instance(app)) return ended;
  // The shell's URL opener and, later, the web view need COM on this thread.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  if (FAILED(com)) return fail("COM could not be initialised on the main thread");
  if (Status status = win32::make_message_window(app); !status) return fail(status.error());
  if (inputs.default_icon) win32::set_default_icon(app, *inputs.default_icon);
  win32::register_window_class(app);
  // Without the WebView2 runtime no window could show anything: the user has been told, and the
  // start ends here with its own status, before any window exists.
  if (std::optional<StartEnded> ended = win32::start_web_environment(app)) return ended;
  return std::optional<StartEnded>{};
}

void prepare_loop(App&) {}

void queue_setup(App& app) { PostMessageW(app.native->message_window, win32::MSG_READY, 0, 0); }

void setup_ran(App&) {}

void run_loop(App& app) {
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    // The menu's shortcuts are matched before the focused control sees the key, so they work
    // wherever the focus is inside one of our windows.
    HWND root = message.hwnd ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
    if (root && app.native->accelerators && win32::find_window(app, root) &&
        TranslateAcceleratorW(root, app.native->accelerators, &message)) {
      continue;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void quit_loop(App&, int status) { PostQuitMessage(status); }

bool post(App& app, std::function<void()> task) {
  auto* posted = new win32::PostedTask{std::move(task)};
  if (!PostMessageW(app.native->message_window, win32::MSG_TASK, 0,
                    reinterpret_cast<LPARAM>(posted))) {
    delete posted;
    return false;
  }
  return true;
}

std::optional<std::string> config_dir(App&, const std::string& identifier) {
  PWSTR roaming = nullptr;
  if (FAILED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &roaming))) {
    if (roaming) CoTaskMemFree(roaming);
    return std::nullopt;
  }
  std::wstring base(roaming);
  CoTaskMemFree(roaming);
  if (base.empty()) return std::nullopt;
  return win32::to_utf8(base) + "\\" + identifier;
}

}  // namespace native
}  // namespace pellora::platform
