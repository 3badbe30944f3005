// The application: what is registered before build, the Win32 message loop and its run events,
// tasks posted from any thread, and the per-user configuration folder.
#include <objbase.h>
#include <shlobj.h>

#include <utility>

#include "platform/facility_list.h"
#include "platform/loop_start.h"
#include "platform/loop_thread.h"
#include "platform/win32/web_view.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_app.h"

namespace pellora::platform {

StateRegistry& state(App& app) { return app.registry; }
const ShellConfig& config(App& app) { return app.config; }
const std::string& package_version(App& app) { return app.version; }
const nlohmann::ordered_json* updater_settings(App& app) {
  return app.registered.updater_section ? &*app.registered.updater_section : nullptr;
}

namespace win32 {
namespace {

struct PostedTask {
  std::function<void(App&)> task;
};

void announce(App& app, RunEventKind kind) {
  if (app.on_run_event) app.on_run_event(app, kind);
}

void run_setup(App& app) {
  if (app.registered.setup) {
    Status status = app.registered.setup(app);
    if (!status) {
      report_setup_failure(status.error());
      app.exit_status = 1;
      app.exiting = true;
      PostQuitMessage(1);
      return;
    }
  }
  announce(app, RunEventKind::Ready);
}

LRESULT CALLBACK message_window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* app = reinterpret_cast<App*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!app) return DefWindowProcW(hwnd, message, wparam, lparam);
  switch (message) {
    case MSG_TASK: {
      std::unique_ptr<PostedTask> posted(reinterpret_cast<PostedTask*>(lparam));
      if (!app->loop_ended) posted->task(*app);
      return 0;
    }
    case MSG_READY:
      run_setup(*app);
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
  app.message_window =
      CreateWindowExW(0, MESSAGE_WINDOW_CLASS, to_wide(app.config.identifier).c_str(), 0, 0, 0, 0,
                      0, HWND_MESSAGE, nullptr, klass.hInstance, nullptr);
  if (!app.message_window) return fail("the message window could not be created");
  SetWindowLongPtrW(app.message_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&app));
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

bool on_loop_thread(const App& app) { return GetCurrentThreadId() == app.loop_thread; }

void set_default_icon(App& app, const RgbaImage& image) {
  // The same image serves the title bar and the task bar; the system scales it.
  app.default_icon_large = icon_from(image);
  app.default_icon_small = app.default_icon_large;
}

void request_exit(App& app, int status) {
  if (app.exiting) return;
  app.exiting = true;
  app.exit_status = status;
  announce(app, RunEventKind::ExitRequested);
  (void)save_window_state(app);  // the facility's own save at exit
  announce(app, RunEventKind::Exit);
  PostQuitMessage(status);
}

Window* find_window(App& app, std::string_view label) {
  for (auto& window : app.windows) {
    if (window->label == label) return window.get();
  }
  return nullptr;
}

Window* find_window(App& app, HWND hwnd) {
  for (auto& window : app.windows) {
    if (window->hwnd == hwnd) return window.get();
  }
  return nullptr;
}

Window* main_window(App& app) {
  Window* main =
      app.config.windows.empty() ? nullptr : find_window(app, app.config.windows.front().label);
  if (!main && !app.windows.empty()) main = app.windows.front().get();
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

Result<App*> build(std::unique_ptr<AppBuilder, void (*)(AppBuilder*)> builder, BuildInputs inputs) {
  if (!inputs.config) return fail("no configuration record was given");
  if (inputs.config->identifier.empty()) return fail("the configuration names no identifier");
  auto* app = new App();  // lives until the process ends, as the handles handed out promise
  app->registered = std::move(*builder);
  app->config = *inputs.config;
  if (inputs.permissions) app->permissions = *inputs.permissions;
  app->local_content = inputs.local_content;
  app->version = inputs.version;
  app->loop_thread = GetCurrentThreadId();
  app->bridge =
      bridge::make_bridge(app->registered, app->permissions,
                          facility_list(app->registered, app_functions()), bridge::backend_parts());
  win32::claim_single_instance(*app);
  // The shell's URL opener and, later, the web view need COM on this thread.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  if (FAILED(com)) return fail("COM could not be initialised on the main thread");
  if (Status status = win32::make_message_window(*app); !status) return fail(status.error());
  if (inputs.default_icon) win32::set_default_icon(*app, *inputs.default_icon);
  win32::register_window_class(*app);
  // Without the WebView2 runtime no window could show anything: the user has been told, and the
  // process ends here with its own status, before any window exists.
  if (int status = win32::start_web_environment(*app); status != 0) ExitProcess(UINT(status));
  win32::open_window_state(*app);
  return app;
}

int run_event_loop(App& app, std::function<void(App&, RunEventKind)> on_run_event) {
  record_loop_thread();
  app.on_run_event = std::move(on_run_event);
  app.loop_running = true;
  if (!build_configured_windows(app, app.config.windows, build_window)) return 1;
  PostMessageW(app.message_window, win32::MSG_READY, 0, 0);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    // The menu's shortcuts are matched before the focused control sees the key, so they work
    // wherever the focus is inside one of our windows.
    HWND root = message.hwnd ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
    if (root && app.accelerators && win32::find_window(app, root) &&
        TranslateAcceleratorW(root, app.accelerators, &message)) {
      continue;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  app.loop_ended = true;
  return app.exit_status;
}

bool post_task(App& app, std::function<void(App&)> task) {
  if (app.loop_ended) return false;
  // Always queued, never run inline, so a handler that posts finishes before the task runs.
  auto* posted = new win32::PostedTask{std::move(task)};
  if (!PostMessageW(app.message_window, win32::MSG_TASK, 0, reinterpret_cast<LPARAM>(posted))) {
    delete posted;
    return false;
  }
  return true;
}

std::optional<std::string> app_config_dir(App& app) {
  if (app.config.identifier.empty()) return std::nullopt;
  PWSTR roaming = nullptr;
  if (FAILED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &roaming))) {
    if (roaming) CoTaskMemFree(roaming);
    return std::nullopt;
  }
  std::wstring base(roaming);
  CoTaskMemFree(roaming);
  if (base.empty()) return std::nullopt;
  return win32::to_utf8(base) + "\\" + app.config.identifier;
}

}  // namespace pellora::platform
