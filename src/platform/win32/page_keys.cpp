// Keys between the menu and the page. The page's keys go to the runtime's own window, which
// belongs to its browser process: they never pass through our message loop, so the menu's
// accelerator table is run on the keys the runtime hands over as accelerator keys. A key the menu
// binds is the menu's; any other goes on to the page. Edit's items are sent to the page as the
// keys they stand for, so they act on its focused field as typing them would.
#include <windows.h>

#include <optional>
#include <vector>

#include "platform/win32/web_view.h"
#include "platform/win32/web_view_host.h"

namespace pellora::platform::win32 {
namespace {

namespace api = pellora::webview2_api;

bool held(int key) { return (GetKeyState(key) & 0x8000) != 0; }

// The menu command the accelerator table binds to `key` with the modifiers held now.
std::optional<WORD> menu_command_for_key(const App& app, UINT key) {
  if (!app.native->accelerators) return std::nullopt;
  const int count = CopyAcceleratorTableW(app.native->accelerators, nullptr, 0);
  if (count <= 0) return std::nullopt;
  std::vector<ACCEL> table(static_cast<std::size_t>(count));
  CopyAcceleratorTableW(app.native->accelerators, table.data(), count);
  const bool control = held(VK_CONTROL), shift = held(VK_SHIFT), alt = held(VK_MENU);
  for (const ACCEL& entry : table) {
    if (!(entry.fVirt & FVIRTKEY) || entry.key != key) continue;
    if (((entry.fVirt & FCONTROL) != 0) != control || ((entry.fVirt & FSHIFT) != 0) != shift ||
        ((entry.fVirt & FALT) != 0) != alt) {
      continue;
    }
    return entry.cmd;
  }
  return std::nullopt;
}

}  // namespace

void route_accelerator_keys(App& app, const std::string& label,
                            api::ICoreWebView2Controller& controller) {
  App* owner = &app;
  EventRegistrationToken token{};
  controller.add_AcceleratorKeyPressed(
      handler<api::ICoreWebView2AcceleratorKeyPressedEventHandler, api::ICoreWebView2Controller*,
              api::ICoreWebView2AcceleratorKeyPressedEventArgs*>(
          [owner, label](api::ICoreWebView2Controller*,
                         api::ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
            api::KeyEventKind kind = api::kKeyUp;
            args->get_KeyEventKind(&kind);
            if (kind != api::kKeyDown && kind != api::kSystemKeyDown) return S_OK;
            UINT key = 0;
            args->get_VirtualKey(&key);
            const auto command = menu_command_for_key(*owner, key);
            if (!command) return S_OK;  // the page's
            args->put_Handled(TRUE);
            // A key held down repeats; its item ran once, on the first press.
            api::PhysicalKeyStatus status{};
            args->get_PhysicalKeyStatus(&status);
            if (status.was_key_down) return S_OK;
            // Posted: while this handler runs the browser process waits for it and our calls into
            // the runtime would fail, and the item may close this very view.
            if (Window* window = find_window(*owner, label)) {
              PostMessageW(window->hwnd, WM_COMMAND, MAKEWPARAM(*command, 1), 0);
            }
            return S_OK;
          })
          .get(),
      &token);
}

void send_edit_keys(Window& window, PredefinedKind kind) {
  const auto shortcut = predefined_shortcut(kind);
  if (!shortcut || !window.web_view || shortcut->accelerator.key.size() != 1) return;
  focus_web_view(*window.web_view);
  const Accelerator& keys = shortcut->accelerator;
  std::vector<WORD> pressed;
  if (keys.primary) pressed.push_back(VK_CONTROL);
  if (keys.shift) pressed.push_back(VK_SHIFT);
  if (keys.alt) pressed.push_back(VK_MENU);
  pressed.push_back(static_cast<WORD>(keys.key[0]));
  std::vector<INPUT> input;
  for (WORD key : pressed) {
    INPUT down{};
    down.type = INPUT_KEYBOARD;
    down.ki.wVk = key;
    input.push_back(down);
  }
  for (auto it = pressed.rbegin(); it != pressed.rend(); ++it) {
    INPUT up{};
    up.type = INPUT_KEYBOARD;
    up.ki.wVk = *it;
    up.ki.dwFlags = KEYEVENTF_KEYUP;
    input.push_back(up);
  }
  SendInput(static_cast<UINT>(input.size()), input.data(), sizeof(INPUT));
}

}  // namespace pellora::platform::win32
