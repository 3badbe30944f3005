#include "shell/menu_model.h"

#include <utility>

namespace pellora::shell {

std::function<void(platform::App&, const std::string&)> make_menu_handler(url::Url app_url) {
  return [app_url = std::move(app_url)](platform::App& app, const std::string& item_id) {
    const MenuAction action = menu_action(item_id);
    if (action == MenuAction::None || !platform::window_exists(app, "main")) return;
    // Navigation and script requests complete in the web view later; their failures are ignored.
    if (action == MenuAction::Home) (void)platform::navigate(app, "main", app_url);
    if (action == MenuAction::Reload) (void)platform::eval_script(app, "main", RELOAD_SCRIPT);
  };
}

}  // namespace pellora::shell
