#include "shell/main_window_policy.h"

#include <utility>

#include "shell/hosts.h"

namespace pellora::shell {

NavigationDecision main_navigation_decision(const url::Url& target,
                                            const std::optional<url::Url>& app_url) {
  NavigationDecision decision;
  decision.allowed = main_navigation_allowed(target, app_url);
  decision.open_externally = !decision.allowed && opens_externally(target);
  return decision;
}

platform::PermissionAnswer main_permission_answer(const std::optional<url::Url>& top_level_url,
                                                  platform::PermissionKind kind,
                                                  const std::optional<url::Url>& requester,
                                                  const std::optional<url::Url>& app_url) {
  using platform::PermissionAnswer;
  using platform::PermissionKind;
  if (!top_level_url || !same_app_host(*top_level_url, app_url)) return PermissionAnswer::Deny;
  switch (kind) {
    case PermissionKind::Microphone:
    case PermissionKind::Camera:
    case PermissionKind::ClipboardRead:
      // The application page lends nothing to the frames of other origins it shows.
      if (!requester || !same_app_host(*requester, app_url)) return PermissionAnswer::Deny;
      return PermissionAnswer::Allow;
    case PermissionKind::Geolocation:
    case PermissionKind::Notifications:
    case PermissionKind::Other:
      return PermissionAnswer::Default;
  }
  return PermissionAnswer::Default;
}

}  // namespace pellora::shell
