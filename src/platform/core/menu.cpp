// The menu's dispatch, the same on every backend: an own item goes to the menu handlers, a
// predefined one does its standard work in the window whose menu or shortcut was used.
#include <string>

#include "platform/core/native.h"

namespace pellora::platform::core {

void choose_menu_item(App& app, std::string_view window_label, const MenuItem& item) {
  if (!item.enabled) return;
  if (!item.predefined) {
    auto handlers = app.menu_handlers;  // a handler may close windows or register more
    const std::string id = item.id;
    for (auto& handler : handlers) handler(app, id);
    return;
  }
  switch (*item.predefined) {
    case PredefinedKind::Quit:
      request_exit(app, 0);
      return;
    case PredefinedKind::CloseWindow:
      native::close(app, window_label);
      return;
    // Hiding an application and its siblings has no meaning on these desktops: not shown.
    case PredefinedKind::Hide:
    case PredefinedKind::HideOthers:
    case PredefinedKind::ShowAll:
    case PredefinedKind::Separator:
      return;
    case PredefinedKind::About:
    case PredefinedKind::Undo:
    case PredefinedKind::Redo:
    case PredefinedKind::Cut:
    case PredefinedKind::Copy:
    case PredefinedKind::Paste:
    case PredefinedKind::SelectAll:
    case PredefinedKind::Fullscreen:
    case PredefinedKind::Minimize:
    case PredefinedKind::Maximize:
      native::run_window_command(app, window_label, *item.predefined);
      return;
  }
}

}  // namespace pellora::platform::core
