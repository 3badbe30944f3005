#include "shell/main_window_policy.h"

#include <gtest/gtest.h>

#include "test_urls.h"

namespace pellora::shell {
namespace {

using platform::PermissionAnswer;
using platform::PermissionKind;
using policy_test::APP;
using policy_test::NO_APP;
using policy_test::U;

struct NavigationCase {
  const char* address;
  const std::optional<url::Url>& app_url;
  bool allowed;
  bool open_externally;
};

TEST(MainNavigationDecision, RefusedWebAndMailAddressesGoToTheDefaultHandler) {
  const NavigationCase cases[] = {
      // The remote application.
      {"https://evil.test/", APP(), true, false},
      {"https://app.pellora.com/", APP(), true, false},
      {"mailto:sales@pellora.com", APP(), false, true},
      {"http://evil.test/", APP(), false, false},  // refused and opened nowhere
      {"about:blank", APP(), true, false},
      {"blob:https://app.pellora.com/5e0d1f0a", APP(), true, false},
      {"data:text/plain,hi", APP(), true, false},
      {"pellora://localhost/index.html", APP(), false, false},
      {"file:///etc/passwd", APP(), false, false},
      // A local start page.
      {"https://app.pellora.com/", NO_APP, false, true},
      {"https://evil.test/", NO_APP, false, true},
      {"mailto:sales@pellora.com", NO_APP, false, true},
      {"pellora://localhost/index.html", NO_APP, true, false},
      {"asset://localhost/logo.png", NO_APP, true, false},
      {"http://evil.test/", NO_APP, false, false},
      {"javascript:alert(1)", NO_APP, false, false},
  };
  for (const NavigationCase& c : cases) {
    const NavigationDecision d = main_navigation_decision(U(c.address), c.app_url);
    EXPECT_EQ(d.allowed, c.allowed) << c.address << (c.app_url ? " (remote)" : " (local)");
    EXPECT_EQ(d.open_externally, c.open_externally)
        << c.address << (c.app_url ? " (remote)" : " (local)");
  }
}

TEST(MainPermissionAnswer, GrantsMediaAndClipboardReadOnTheApplicationHostOnly) {
  const std::optional<url::Url> on_app = U("https://app.pellora.com:8443/calls?id=7#x");
  struct Case {
    PermissionKind kind;
    PermissionAnswer on_app;
  };
  const Case kinds[] = {
      {PermissionKind::Microphone, PermissionAnswer::Allow},
      {PermissionKind::Camera, PermissionAnswer::Allow},
      {PermissionKind::ClipboardRead, PermissionAnswer::Allow},
      {PermissionKind::Geolocation, PermissionAnswer::Default},
      {PermissionKind::Notifications, PermissionAnswer::Default},
      {PermissionKind::Other, PermissionAnswer::Default},
  };
  for (const Case& c : kinds) {
    const int kind = static_cast<int>(c.kind);
    EXPECT_EQ(main_permission_answer(on_app, c.kind, on_app, APP()), c.on_app) << "kind " << kind;
    // Anywhere else, or when the address cannot be read, everything is denied.
    for (const char* elsewhere :
         {"https://accounts.google.com/signin", "https://pellora.com/", "https://evil.test/",
          "http://app.pellora.com/", "about:blank", "https://app.pellora.com.evil.test/"}) {
      EXPECT_EQ(main_permission_answer(U(elsewhere), c.kind, U(elsewhere), APP()),
                PermissionAnswer::Deny)
          << elsewhere << " kind " << kind;
    }
    EXPECT_EQ(main_permission_answer(std::nullopt, c.kind, on_app, APP()), PermissionAnswer::Deny);
    EXPECT_EQ(main_permission_answer(on_app, c.kind, on_app, NO_APP), PermissionAnswer::Deny);
  }
}

// The application page's frames: one of the application's own origin asks as the page does; a
// frame of any other origin (a sibling host included), or an asker nobody can name, gets nothing
// the page would be granted.
TEST(MainPermissionAnswer, FramesOfOtherOriginsGetNoneOfThePagesGrants) {
  const std::optional<url::Url> top = U("https://app.pellora.com/inbox");
  struct Case {
    std::optional<url::Url> requester;
    PermissionAnswer granted_kinds;
  };
  const Case cases[] = {
      {U("https://app.pellora.com/widget"), PermissionAnswer::Allow},
      {U("https://app.pellora.com"), PermissionAnswer::Allow},
      {U("https://ads.example.net"), PermissionAnswer::Deny},
      {U("https://pellora.com/"), PermissionAnswer::Deny},
      {U("https://accounts.google.com/"), PermissionAnswer::Deny},
      {U("http://app.pellora.com/"), PermissionAnswer::Deny},
      {std::nullopt, PermissionAnswer::Deny},
  };
  for (const Case& c : cases) {
    const std::string who = c.requester ? c.requester->href() : "nobody known";
    for (PermissionKind kind :
         {PermissionKind::Microphone, PermissionKind::Camera, PermissionKind::ClipboardRead}) {
      EXPECT_EQ(main_permission_answer(top, kind, c.requester, APP()), c.granted_kinds)
          << who << " kind " << static_cast<int>(kind);
    }
    // What the engine handles itself stays there, whoever asks.
    EXPECT_EQ(main_permission_answer(top, PermissionKind::Geolocation, c.requester, APP()),
              PermissionAnswer::Default)
        << who;
  }
}

}  // namespace
}  // namespace pellora::shell
