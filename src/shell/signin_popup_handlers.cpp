#include "shell/signin_popup.h"

#include <utility>

namespace pellora::shell {

platform::NavigationHandler make_popup_navigation_handler(std::optional<url::Url> app_url) {
  return [app_url = std::move(app_url)](const url::Url& target) {
    // The pop-up never loads the return address itself.
    if (popup_closing_case(target, app_url)) return false;
    return popup_navigation_allowed(target);
  };
}

platform::NavigationRefusedHandler make_popup_navigation_refused_handler(
    platform::App& app, std::string label, std::optional<url::Url> app_url) {
  return
      [app = &app, label = std::move(label), app_url = std::move(app_url)](const url::Url& target) {
        std::optional<PopupClosing> closing = popup_closing_case(target, app_url);
        if (!closing) return;
        // The pop-up must not close itself from inside its own navigation callback; the loop runs
        // the close once this answer is back. If the loop takes no more tasks the pop-up stays
        // open.
        (void)platform::post_task(
            *app, [label, return_address = std::move(closing->return_address)](platform::App& a) {
              close_signin_popup(a, label, return_address);
            });
      };
}

platform::NewWindowHandler make_popup_new_window_handler() {
  return
      [](const url::Url&, const platform::WindowFeatures&) { return platform::NewWindowAnswer{}; };
}

platform::PermissionHandler make_popup_permission_handler() {
  return [](const std::optional<url::Url>&, platform::PermissionKind,
            const std::optional<url::Url>&) { return platform::PermissionAnswer::Deny; };
}

platform::NewWindowHandler make_main_new_window_handler(platform::App& app,
                                                        std::optional<url::Url> app_url) {
  return [app = &app, app_url = std::move(app_url)](
             const url::Url& requested,
             const platform::WindowFeatures& features) -> platform::NewWindowAnswer {
    NewWindowDecision decision = main_new_window_decision(requested, app_url);
    switch (decision.action) {
      case NewWindowAction::Popup: {
        std::string label = next_signin_label();
        platform::WindowBuilder builder = signin_popup_window(label, features);
        builder.on_navigation = make_popup_navigation_handler(app_url);
        builder.on_navigation_refused = make_popup_navigation_refused_handler(*app, label, app_url);
        builder.on_new_window = make_popup_new_window_handler();
        builder.on_permission = make_popup_permission_handler();
        if (!platform::build_window(*app, std::move(builder)).ok()) return {};
        return platform::NewWindowAnswer{std::move(label)};
      }
      case NewWindowAction::LoadInMain:
        if (platform::window_exists(*app, platform::MAIN_WINDOW_LABEL))
          ignore_failure(platform::navigate(*app, platform::MAIN_WINDOW_LABEL, *decision.target),
                         "navigating the main window");
        return {};
      case NewWindowAction::OpenExternally:
        ignore_failure(platform::open_url(*app, decision.target->href()), "opening an address");
        return {};
      case NewWindowAction::Deny:
        return {};
    }
    return {};
  };
}

void close_signin_popup(platform::App& app, const std::string& label,
                        const std::optional<url::Url>& return_address) {
  if (platform::window_exists(app, label)) {
    ignore_failure(platform::request_close(app, label), "closing a sign-in pop-up");
  }
  if (return_address && platform::window_exists(app, platform::MAIN_WINDOW_LABEL))
    ignore_failure(platform::navigate(app, platform::MAIN_WINDOW_LABEL, *return_address),
                   "navigating the main window");
}

}  // namespace pellora::shell
