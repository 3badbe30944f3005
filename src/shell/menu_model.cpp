#include "shell/menu_model.h"

#include <utility>

namespace pellora::shell {
namespace {

using platform::MenuItem;
using platform::PredefinedKind;

// Predefined items carry no label of their own: the facility shows its default label for the kind.
MenuItem predefined(PredefinedKind kind) {
  MenuItem item;
  item.predefined = kind;
  return item;
}

platform::Submenu submenu(std::string label, std::vector<MenuItem> items) {
  platform::Submenu s;
  s.label = std::move(label);
  s.items = std::move(items);
  return s;
}

}  // namespace

MenuItem own_menu_item(std::string_view id, std::string_view label, std::string_view accelerator) {
  MenuItem item;
  item.id = std::string(id);
  item.label = std::string(label);
  item.accelerator = platform::parse_accelerator(std::string(accelerator));
  return item;
}

platform::Menu app_menu(std::string_view product_name, bool has_app_url) {
  platform::Menu menu;
  menu.submenus.push_back(
      submenu(std::string(product_name),
              {predefined(PredefinedKind::About), predefined(PredefinedKind::Separator),
               predefined(PredefinedKind::Hide), predefined(PredefinedKind::HideOthers),
               predefined(PredefinedKind::ShowAll), predefined(PredefinedKind::Separator),
               predefined(PredefinedKind::Quit)}));
  menu.submenus.push_back(
      submenu("Edit", {predefined(PredefinedKind::Undo), predefined(PredefinedKind::Redo),
                       predefined(PredefinedKind::Separator), predefined(PredefinedKind::Cut),
                       predefined(PredefinedKind::Copy), predefined(PredefinedKind::Paste),
                       predefined(PredefinedKind::SelectAll)}));
  std::vector<MenuItem> view;
  if (has_app_url) {
    view.push_back(own_menu_item(HOME_ITEM_ID, "Home", HOME_ACCELERATOR));
    view.push_back(own_menu_item(RELOAD_ITEM_ID, "Reload", RELOAD_ACCELERATOR));
    view.push_back(predefined(PredefinedKind::Separator));
  }
  view.push_back(predefined(PredefinedKind::Fullscreen));
  menu.submenus.push_back(submenu("View", std::move(view)));
  menu.submenus.push_back(submenu(
      "Window", {predefined(PredefinedKind::Minimize), predefined(PredefinedKind::Maximize),
                 predefined(PredefinedKind::Separator), predefined(PredefinedKind::CloseWindow)}));
  return menu;
}

MenuAction menu_action(std::string_view item_id) {
  if (item_id == HOME_ITEM_ID) return MenuAction::Home;
  if (item_id == RELOAD_ITEM_ID) return MenuAction::Reload;
  return MenuAction::None;
}

}  // namespace pellora::shell
