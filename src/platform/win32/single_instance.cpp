// One running program per user: a named mutex in the user's session says whether the program
// runs already. A second start hands over to the first, which brings its main window to the front,
// and ends; two programs on the same files would both check for updates and both install on quit.
#include <optional>
#include <utility>

#include "platform/win32/wide_text.h"
#include "platform/win32/win32_app.h"

namespace pellora::platform {
namespace win32 {
namespace {

// The running program may hold the mutex a moment before its message window exists.
constexpr int FIND_ATTEMPTS = 100;
constexpr DWORD FIND_INTERVAL_MS = 50;

void hand_over(const std::wstring& identifier) {
  for (int attempt = 0; attempt < FIND_ATTEMPTS; ++attempt) {
    HWND running = FindWindowExW(HWND_MESSAGE, nullptr, MESSAGE_WINDOW_CLASS, identifier.c_str());
    if (running) {
      DWORD process = 0;
      GetWindowThreadProcessId(running, &process);
      // Only the program the user works with may take the foreground; it lends that right on.
      if (process) AllowSetForegroundWindow(process);
      PostMessageW(running, MSG_ACTIVATE, 0, 0);
      return;
    }
    Sleep(FIND_INTERVAL_MS);
  }
}

}  // namespace

void activate_main_window(App& app) {
  // The user may have closed the main window while a sign-in pop-up stayed open: the program
  // still runs, and the start asked for the application, so the main window comes back.
  const auto configured_main = [&app]() -> Window* {
    return app.config.windows.empty() ? nullptr
                                      : find_window(app, app.config.windows.front().label);
  };
  if (!configured_main() && app.main_window_missing && !app.exiting) app.main_window_missing(app);
  if (Window* main = main_window(app)) bring_to_front(main->hwnd);
}

std::optional<StartEnded> claim_single_instance(App& app) {
  const std::wstring identifier = to_wide(app.config.identifier);
  // "Local\" is the namespace of the user's session; a backslash may not appear in the rest. The
  // installer waits on the same name for the program to end (packaging/windows/installer.nsi).
  std::wstring name = L"Local\\" + identifier + L".single-instance";
  for (std::size_t i = 6; i < name.size(); ++i) {
    if (name[i] == L'\\') name[i] = L'_';
  }
  HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
  if (!mutex) return std::nullopt;  // the program then runs on its own, as without a session
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    hand_over(identifier);
    return StartEnded{0};
  }
  app.native->instance_mutex = mutex;
  return std::nullopt;
}

}  // namespace win32

}  // namespace pellora::platform
