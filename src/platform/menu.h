#pragma once
// The menu facility's model: submenus of own items and predefined items. Menus, accelerators and
// actions come from this one table.
#include <optional>
#include <string>
#include <vector>

namespace pellora::platform {

enum class PredefinedKind {
  About,
  Separator,
  Hide,
  HideOthers,
  ShowAll,
  Quit,
  Undo,
  Redo,
  Cut,
  Copy,
  Paste,
  SelectAll,
  Fullscreen,
  Minimize,
  Maximize,
  CloseWindow,
};

struct Accelerator {
  bool primary = false;  // "CmdOrCtrl": Ctrl on this desktop
  bool shift = false, alt = false, super = false;
  std::string key;  // e.g. "H", "R", "F11"
};

struct MenuItem {
  // Own items have an id; predefined items have a kind and no label of their own.
  std::optional<PredefinedKind> predefined;
  std::string id;
  std::string label;
  std::optional<Accelerator> accelerator;
  bool enabled = true;
};

struct Submenu {
  std::string label;
  bool enabled = true;
  std::vector<MenuItem> items;
};

struct Menu {
  std::vector<Submenu> submenus;
};

// The facility's default label of a predefined kind ("&" marks the access key).
const char* default_label(PredefinedKind kind);
// The shortcut a predefined item carries when the menu gives it none: `bound` ones are the menu's
// (Quit, Full Screen); the edit shortcuts are only shown, the key being left to the web engine,
// which handles it in the focused field. nullopt for kinds without a shortcut.
struct PredefinedShortcut {
  Accelerator accelerator;
  bool bound = false;
};
std::optional<PredefinedShortcut> predefined_shortcut(PredefinedKind kind);
// Which of a submenu's items a menu bar shows. Hiding an application and its siblings (Hide,
// Hide Others, Show All) has no meaning on Windows or on the Linux desktops, so those are left out,
// and so is a separator that would then stand first, last or beside another.
std::vector<bool> shown_items(const std::vector<MenuItem>& items);
// Parses accelerator notation such as "CmdOrCtrl+Shift+H"; nullopt when it cannot be parsed.
std::optional<Accelerator> parse_accelerator(const std::string& text);

}  // namespace pellora::platform
