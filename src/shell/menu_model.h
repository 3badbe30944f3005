#pragma once
// The application menu: the application submenu, Edit, View and Window. Most items are the menu
// facility's predefined items; Home and Reload are the shell's own and act on the main window.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/app.h"
#include "platform/menu.h"
#include "url/url.h"

namespace pellora::shell {

inline constexpr std::string_view HOME_ITEM_ID = "home";
inline constexpr std::string_view RELOAD_ITEM_ID = "reload";
inline constexpr std::string_view HOME_ACCELERATOR = "CmdOrCtrl+Shift+H";
inline constexpr std::string_view RELOAD_ACCELERATOR = "CmdOrCtrl+R";
inline constexpr std::string_view RELOAD_SCRIPT = "window.location.reload()";

// An own item; an accelerator text that cannot be parsed leaves it without a shortcut.
platform::MenuItem own_menu_item(std::string_view id, std::string_view label,
                                 std::string_view accelerator);

// The four submenus in order. View holds Home, Reload, a separator and Toggle Full Screen with the
// remote application, and Toggle Full Screen alone without it.
platform::Menu app_menu(std::string_view product_name, bool has_app_url);

enum class MenuAction { None, Home, Reload };
// Predefined items act through the menu facility; the handler acts only on its own ids.
MenuAction menu_action(std::string_view item_id);

// Application-wide menu handler: Home takes the main window back to `app_url` (also after a
// first-run page), Reload reloads whatever the main window shows. Without a main window both do
// nothing.
std::function<void(platform::App&, const std::string&)> make_menu_handler(url::Url app_url);

}  // namespace pellora::shell
