// The application menu as a Win32 menu bar on every window, with one accelerator table for the
// shortcuts the menu binds. Predefined items do their standard work in the window whose menu or
// shortcut was used; own items go to the menu handlers.
#include <algorithm>
#include <string>
#include <utility>

#include "platform/win32/web_view.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_app.h"

namespace pellora::platform {
namespace win32 {
namespace {

// The virtual key of a canonical key text (see parse_accelerator); 0 when there is none.
WORD virtual_key(const std::string& key) {
  if (key.size() == 1) {
    const char c = key[0];
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return static_cast<WORD>(c);
    switch (c) {
      case ',':
        return VK_OEM_COMMA;
      case '.':
        return VK_OEM_PERIOD;
      case '-':
        return VK_OEM_MINUS;
      case '=':
        return VK_OEM_PLUS;
      case ';':
        return VK_OEM_1;
      case '/':
        return VK_OEM_2;
      case '`':
        return VK_OEM_3;
      case '[':
        return VK_OEM_4;
      case '\\':
        return VK_OEM_5;
      case ']':
        return VK_OEM_6;
      case '\'':
        return VK_OEM_7;
      default:
        return 0;
    }
  }
  if (key.size() >= 2 && key[0] == 'F')
    return static_cast<WORD>(VK_F1 + std::stoi(key.substr(1)) - 1);
  static const std::pair<const char*, WORD> NAMED[] = {
      {"Space", VK_SPACE},    {"Tab", VK_TAB},       {"Enter", VK_RETURN},  {"Escape", VK_ESCAPE},
      {"Backspace", VK_BACK}, {"Delete", VK_DELETE}, {"Insert", VK_INSERT}, {"Home", VK_HOME},
      {"End", VK_END},        {"PageUp", VK_PRIOR},  {"PageDown", VK_NEXT}, {"Up", VK_UP},
      {"Down", VK_DOWN},      {"Left", VK_LEFT},     {"Right", VK_RIGHT},   {"Plus", VK_OEM_PLUS},
  };
  for (const auto& [name, vk] : NAMED) {
    if (key == name) return vk;
  }
  return 0;
}

// "Ctrl+Shift+H", as the menu shows it after a tab.
std::string shortcut_text(const Accelerator& accelerator) {
  std::string text;
  if (accelerator.primary) text += "Ctrl+";
  if (accelerator.shift) text += "Shift+";
  if (accelerator.alt) text += "Alt+";
  if (accelerator.super) text += "Win+";
  return text + accelerator.key;
}

struct ItemShortcut {
  std::optional<Accelerator> bound, shown;
};

ItemShortcut shortcut_of(const MenuItem& item) {
  ItemShortcut s;
  s.bound = item.accelerator;
  if (!s.bound && item.predefined) {
    if (auto predefined = predefined_shortcut(*item.predefined)) {
      (predefined->bound ? s.bound : s.shown) = predefined->accelerator;
    }
  }
  return s;
}

void show_about(const App& app, Window& window) {
  // The about box carries an empty description: no version, authors, comments or links; its
  // title is the product's name.
  const std::string product = app.config.display_name.value_or(app.config.identifier);
  MessageBoxW(window.hwnd, L"", to_wide(product).c_str(), MB_OK);
}

void run_predefined(App& app, Window& window, PredefinedKind kind) {
  switch (kind) {
    case PredefinedKind::About:
      show_about(app, window);
      break;
    case PredefinedKind::Fullscreen:
      toggle_fullscreen(window);
      break;
    case PredefinedKind::Minimize:
      ShowWindow(window.hwnd, SW_MINIMIZE);
      break;
    case PredefinedKind::Maximize:
      ShowWindow(window.hwnd, IsZoomed(window.hwnd) ? SW_RESTORE : SW_MAXIMIZE);
      break;
    // The edit commands act on the focused field of the page; a window without one has nothing
    // to edit.
    case PredefinedKind::Undo:
    case PredefinedKind::Redo:
    case PredefinedKind::Cut:
    case PredefinedKind::Copy:
    case PredefinedKind::Paste:
    case PredefinedKind::SelectAll:
      send_edit_keys(window, kind);
      break;
    default:  // the core's own (platform/core/menu.cpp)
      break;
  }
}

HMENU make_menu_bar(const App& app) {
  HMENU bar = CreateMenu();
  UINT command = FIRST_MENU_COMMAND;
  for (const Submenu& submenu : app.menu->submenus) {
    HMENU items = CreatePopupMenu();
    const std::vector<bool> visible = shown_items(submenu.items);
    for (std::size_t index = 0; index < submenu.items.size(); ++index) {
      const MenuItem& item = submenu.items[index];
      const UINT id = command++;  // an item not shown keeps its number, so the others keep theirs
      if (!visible[index]) continue;
      if (item.predefined == PredefinedKind::Separator) {
        AppendMenuW(items, MF_SEPARATOR, 0, nullptr);
        continue;
      }
      std::string label =
          item.predefined && item.label.empty() ? default_label(*item.predefined) : item.label;
      const ItemShortcut shortcut = shortcut_of(item);
      if (const auto& shown = shortcut.bound ? shortcut.bound : shortcut.shown) {
        label.append("\t").append(shortcut_text(*shown));
      }
      AppendMenuW(items, MF_STRING | (item.enabled ? MF_ENABLED : MF_GRAYED), id,
                  to_wide(label).c_str());
    }
    AppendMenuW(bar, MF_POPUP | (submenu.enabled ? MF_ENABLED : MF_GRAYED),
                reinterpret_cast<UINT_PTR>(items), to_wide(submenu.label).c_str());
  }
  return bar;
}

// The accelerator table of the bound shortcuts, each sending its item's command.
HACCEL make_accelerators(const App& app) {
  std::vector<ACCEL> table;
  for (std::size_t i = 0; i < app.native->menu_commands.size(); ++i) {
    const MenuItem& item = app.native->menu_commands[i];
    const auto bound = shortcut_of(item).bound;
    if (!bound || !item.enabled) continue;
    const WORD key = virtual_key(bound->key);
    if (!key) continue;
    BYTE flags = FVIRTKEY;
    if (bound->primary) flags |= FCONTROL;
    if (bound->shift) flags |= FSHIFT;
    if (bound->alt) flags |= FALT;
    if (bound->super) continue;  // the Windows key is the system's own
    table.push_back({flags, key, static_cast<WORD>(FIRST_MENU_COMMAND + i)});
  }
  if (table.empty()) return nullptr;
  return CreateAcceleratorTableW(table.data(), static_cast<int>(table.size()));
}

}  // namespace

void attach_menu_bar(App& app, Window& window) {
  if (!app.menu || GetMenu(window.hwnd)) return;
  SetMenu(window.hwnd, make_menu_bar(app));  // the window owns the menu and destroys it with itself
}

bool run_menu_command(App& app, Window& window, UINT id) {
  const std::size_t index = id - FIRST_MENU_COMMAND;
  if (id < FIRST_MENU_COMMAND || index >= app.native->menu_commands.size()) return false;
  const MenuItem item = app.native->menu_commands[index];  // a handler may set another menu
  core::choose_menu_item(app, window.shared->label, item);
  return true;
}

}  // namespace win32

void native::run_window_command(App& app, std::string_view label, PredefinedKind kind) {
  if (win32::Window* window = win32::find_window(app, label)) {
    win32::run_predefined(app, *window, kind);
  }
}

Status native::apply_menu(App& app) {
  app.native->menu_commands.clear();
  for (const Submenu& submenu : app.menu->submenus) {
    // A disabled submenu's items cannot be chosen, so their shortcuts are off as well.
    for (MenuItem item : submenu.items) {
      item.enabled = item.enabled && submenu.enabled;
      app.native->menu_commands.push_back(std::move(item));
    }
  }
  if (app.native->accelerators) DestroyAcceleratorTable(app.native->accelerators);
  app.native->accelerators = win32::make_accelerators(app);
  for (win32::Window* window : win32::live_windows(app)) {
    HWND hwnd = window->hwnd;
    // A window made before the menu keeps its page area: it grows by the bar.
    const SIZE before = win32::frame_extent(hwnd);
    if (HMENU old = GetMenu(hwnd)) {
      SetMenu(hwnd, nullptr);
      DestroyMenu(old);
    }
    win32::attach_menu_bar(app, *window);
    const SIZE after = win32::frame_extent(hwnd);
    const LONG grow_x = after.cx - before.cx, grow_y = after.cy - before.cy;
    if (grow_x == 0 && grow_y == 0) continue;
    WINDOWPLACEMENT placement{};
    placement.length = sizeof(placement);
    GetWindowPlacement(hwnd, &placement);
    RECT& normal = placement.rcNormalPosition;
    normal.right += grow_x;
    normal.bottom += grow_y;
    // No taller than the work area of its monitor, so a window restored at full height keeps its
    // lower edge on screen.
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    if (GetMonitorInfoW(MonitorFromRect(&normal, MONITOR_DEFAULTTONEAREST), &monitor)) {
      normal.bottom =
          std::min(normal.bottom, normal.top + monitor.rcWork.bottom - monitor.rcWork.top);
    }
    // A maximized window keeps the size the screen gives it; the normal size grows either way.
    if (!IsWindowVisible(hwnd)) placement.showCmd = SW_HIDE;
    SetWindowPlacement(hwnd, &placement);
  }
  return ok();
}

}  // namespace pellora::platform
