#include "shell/menu_model.h"

#include <utility>

namespace pellora::shell {

std::function<void(platform::App&, const std::string&)> make_menu_handler(url::Url app_url) {
  return [app_url = std::move(app_url)](platform::App& app, const std::string& item_id) {
    const MenuAction action = menu_action(item_id);
    if (action == MenuAction::None || !platform::window_exists(app, platform::MAIN_WINDOW_LABEL)) return;
    // Navigation and script requests complete in the web view later; their failures are ignored.
    if (action == MenuAction::Home) {
      ignore_failure(platform::navigate(app, platform::MAIN_WINDOW_LABEL, app_url), "going home");
    }
    if (action == MenuAction::Reload) {
      ignore_failure(platform::eval_script(app, platform::MAIN_WINDOW_LABEL, RELOAD_SCRIPT),
                     "reloading");
    }
  };
}

}  // namespace pellora::shell
