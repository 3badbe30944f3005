#include "shell/main_window_policy.h"

#include <utility>

namespace pellora::shell {

platform::NavigationHandler make_main_navigation_handler(std::optional<url::Url> app_url) {
  return [app_url = std::move(app_url)](const url::Url& target) {
    return main_navigation_decision(target, app_url).allowed;
  };
}

platform::NavigationRefusedHandler make_main_navigation_refused_handler(
    platform::App& app, std::optional<url::Url> app_url) {
  return [app = &app, app_url = std::move(app_url)](const url::Url& target) {
    // The opener may fail (no default handler); the navigation is refused all the same.
    if (main_navigation_decision(target, app_url).open_externally) {
      ignore_failure(platform::open_url(*app, target.href()), "opening an address");
    }
  };
}

platform::PermissionHandler make_main_permission_handler(std::optional<url::Url> app_url) {
  return [app_url = std::move(app_url)](const std::optional<url::Url>& top_level_url,
                                        platform::PermissionKind kind,
                                        const std::optional<url::Url>& requester) {
    return main_permission_answer(top_level_url, kind, requester, app_url);
  };
}

}  // namespace pellora::shell
