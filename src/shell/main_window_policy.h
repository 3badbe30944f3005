#pragma once
// The main window's answers to navigation and permission requests. The decisions are plain
// functions; the handler factories only carry them out through the platform.
#include <optional>

#include "platform/app.h"
#include "url/url.h"

namespace pellora::shell {

struct NavigationDecision {
  bool allowed = false;
  // A refused https or mailto address goes to the system's default handler; every other refused
  // address is dropped.
  bool open_externally = false;
};

NavigationDecision main_navigation_decision(const url::Url& target,
                                            const std::optional<url::Url>& app_url);

// Microphone, camera and clipboard read are granted only while the top-level document is on the
// application host, and only to the application's own documents: a frame of another origin
// inside the application page (a widget, an advert, a previewed e-mail) is denied, and so is a
// request whose asker is unknown. Geolocation, notifications and every other kind stay with the
// engine.
platform::PermissionAnswer main_permission_answer(const std::optional<url::Url>& top_level_url,
                                                  platform::PermissionKind kind,
                                                  const std::optional<url::Url>& requester,
                                                  const std::optional<url::Url>& app_url);

platform::NavigationHandler make_main_navigation_handler(std::optional<url::Url> app_url);
// A refused address that belongs to the default handler goes there.
platform::NavigationRefusedHandler make_main_navigation_refused_handler(
    platform::App& app, std::optional<url::Url> app_url);
platform::PermissionHandler make_main_permission_handler(std::optional<url::Url> app_url);

}  // namespace pellora::shell
