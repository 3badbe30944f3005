#include "shell/signin_popup.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "test_urls.h"

namespace pellora::shell {
namespace {

using policy_test::APP;
using policy_test::NO_APP;
using policy_test::U;

const char* name(NewWindowAction action) {
  switch (action) {
    case NewWindowAction::Popup:
      return "Popup";
    case NewWindowAction::LoadInMain:
      return "LoadInMain";
    case NewWindowAction::OpenExternally:
      return "OpenExternally";
    case NewWindowAction::Deny:
      return "Deny";
  }
  return "?";
}

TEST(MainNewWindowDecision, EachHostClassInTheOrderOfTheSteps) {
  struct Case {
    const char* requested;
    NewWindowAction action;
  };
  const Case cases[] = {
      // Sign-in test: exactly "about:blank", or an https sign-in host.
      {"about:blank", NewWindowAction::Popup},
      {"https://accounts.google.com/o/oauth2/v2/auth?client_id=1", NewWindowAction::Popup},
      {"https://ACCOUNTS.GOOGLE.COM:444/", NewWindowAction::Popup},
      {"https://accounts.youtube.com/", NewWindowAction::Popup},
      {"https://appleid.apple.com/auth/authorize", NewWindowAction::Popup},
      {"about:blank#x", NewWindowAction::Deny},
      {"about:srcdoc", NewWindowAction::Deny},
      {"http://accounts.google.com/", NewWindowAction::Deny},
      // Inside and https: the main window loads it.
      {"https://app.pellora.com/deals?id=1#notes", NewWindowAction::LoadInMain},
      {"https://app.pellora.com:8443/", NewWindowAction::LoadInMain},
      {"https://pellora.com/", NewWindowAction::LoadInMain},
      {"https://www.pellora.com/pricing", NewWindowAction::LoadInMain},
      {"https://whop.com/checkout/", NewWindowAction::LoadInMain},
      {"https://biz.whop.com/", NewWindowAction::LoadInMain},
      {"https://checkout.stripe.com/c/pay", NewWindowAction::LoadInMain},
      {"https://hooks.stripe.com/", NewWindowAction::LoadInMain},
      {"https://abcdefgh.supabase.co/auth/v1/authorize", NewWindowAction::LoadInMain},
      // Web and mail addresses elsewhere go to the default handler.
      {"https://www.google.com/", NewWindowAction::OpenExternally},
      {"https://evil.test/", NewWindowAction::OpenExternally},
      {"https://app.pellora.com.evil.test/", NewWindowAction::OpenExternally},
      {"https://.supabase.co/", NewWindowAction::OpenExternally},
      {"mailto:sales@pellora.com?subject=Hi", NewWindowAction::OpenExternally},
      // Everything else is refused, also inside addresses that are not https.
      {"http://evil.test/", NewWindowAction::Deny},
      {"http://app.pellora.com/", NewWindowAction::Deny},
      {"blob:https://app.pellora.com/5e0d1f0a", NewWindowAction::Deny},
      {"data:text/html,<p>hi</p>", NewWindowAction::Deny},
      {"pellora://localhost/index.html", NewWindowAction::Deny},
      {"javascript:alert(1)", NewWindowAction::Deny},
      {"file:///etc/passwd", NewWindowAction::Deny},
  };
  for (const Case& c : cases) {
    const url::Url requested = U(c.requested);
    const NewWindowDecision d = main_new_window_decision(requested, APP());
    EXPECT_STREQ(name(d.action), name(c.action)) << c.requested;
    const bool carries_target =
        c.action == NewWindowAction::LoadInMain || c.action == NewWindowAction::OpenExternally;
    ASSERT_EQ(d.target.has_value(), carries_target) << c.requested;
    if (carries_target) {
      EXPECT_EQ(d.target->href(), requested.href()) << c.requested;
    }
  }
}

TEST(PopupClosingCase, CloseHostOrApplicationHostWithItsReturnAddress) {
  struct Case {
    const char* target;
    bool closes;
    const char* return_address;  // nullptr: none
  };
  const Case cases[] = {
      {"https://popup-close.pellora.invalid/", true, nullptr},
      {"http://popup-close.pellora.invalid/x?y=1", true, nullptr},  // any scheme, path or query
      {"https://popup-close.pellora.invalid:8080/?q#f", true, nullptr},
      {"https://app.pellora.com/auth/callback?code=abc&state=x#access_token=t", true,
       "https://app.pellora.com/auth/callback?code=abc&state=x#access_token=t"},
      {"https://app.pellora.com:8443/done", true, "https://app.pellora.com:8443/done"},
      {"http://app.pellora.com/auth/callback", false, nullptr},
      {"https://pellora.com/", false, nullptr},
      {"https://popup-close.pellora.invalid.evil.test/", false, nullptr},
      {"https://accounts.google.com/", false, nullptr},
      {"about:blank", false, nullptr},
  };
  for (const Case& c : cases) {
    const std::optional<PopupClosing> closing = popup_closing_case(U(c.target), APP());
    ASSERT_EQ(closing.has_value(), c.closes) << c.target;
    if (!closing) continue;
    ASSERT_EQ(closing->return_address.has_value(), c.return_address != nullptr) << c.target;
    if (c.return_address) {
      EXPECT_EQ(closing->return_address->href(), c.return_address);
    }
  }
  // Without an application URL only the close host closes.
  EXPECT_FALSE(popup_closing_case(U("https://app.pellora.com/"), NO_APP).has_value());
  EXPECT_TRUE(popup_closing_case(U(POPUP_CLOSE_URL), NO_APP).has_value());
}

TEST(PopupNavigationAllowed, SignInFlowHostsOnly) {
  struct Case {
    const char* target;
    bool allowed;
  };
  const Case cases[] = {
      {"about:blank", true},
      {"https://accounts.google.com/signin/v2", true},
      {"https://accounts.youtube.com/accounts/SetSID", true},
      {"https://appleid.apple.com/auth/authorize", true},
      {"https://www.google.com/recaptcha/api.js", true},
      {"https://www.gstatic.com/x.js", true},
      {"https://ssl.gstatic.com/x.png", true},
      {"https://abcdefgh.supabase.co/auth/v1/callback", true},
      {"about:blank#x", false},
      {"about:srcdoc", false},
      {"https://.supabase.co/", false},
      {"https://evilsupabase.co/", false},
      {"https://whop.com/", false},
      {"https://biz.whop.com/", false},
      {"https://checkout.stripe.com/", false},
      {"https://pellora.com/", false},
      {"https://www.pellora.com/", false},
      {"https://evil.test/", false},
      {"http://accounts.google.com/", false},
      {"data:text/html,<p>hi</p>", false},
      {"mailto:sales@pellora.com", false},
      {"javascript:alert(1)", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(popup_navigation_allowed(U(c.target)), c.allowed) << c.target;
}

TEST(SigninCounter, LabelsCountFromTheCounterAndNeverRepeat) {
  SIGNIN_COUNTER.store(0);
  EXPECT_EQ(next_signin_label(), "signin-0");
  EXPECT_EQ(next_signin_label(), "signin-1");
  EXPECT_EQ(SIGNIN_COUNTER.load(), 2u);

  constexpr int kThreads = 4, kEach = 500;
  std::vector<std::vector<std::string>> taken(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&taken, t] {
      for (int i = 0; i < kEach; ++i) taken[t].push_back(next_signin_label());
    });
  for (std::thread& th : threads) th.join();
  std::set<std::string> unique;
  for (const auto& labels : taken) unique.insert(labels.begin(), labels.end());
  EXPECT_EQ(unique.size(), static_cast<std::size_t>(kThreads * kEach));
  EXPECT_EQ(SIGNIN_COUNTER.load(), 2u + kThreads * kEach);
  EXPECT_TRUE(unique.count("signin-2") && unique.count("signin-2001"));
}

TEST(PopupCloseScript, IsTheSixLinesByteForByte) {
  // clang-format off
  const std::string expected =
      "(function () {\n"
      "  // Popups only: on macOS this script also lands in the main window (it shares the popup's script controller), which\n"
      "  // has no opener.\n"
      "  if (window.top !== window || !window.opener) return;\n"
      "  window.close = function () { location.href = \"https://popup-close.pellora.invalid/\"; };\n"
      "})();";
  // clang-format on
  EXPECT_EQ(POPUP_CLOSE_SCRIPT, expected);
}

TEST(PopupCloseUrl, HttpsRootOfTheCloseHostUnderInvalid) {
  const url::Url close = U(POPUP_CLOSE_URL);
  EXPECT_EQ(close.scheme(), "https");
  EXPECT_EQ(close.pathname(), "/");
  EXPECT_EQ(close.host_serialized().value_or(""), POPUP_CLOSE_HOST);
  EXPECT_TRUE(POPUP_CLOSE_HOST.ends_with(".invalid"));
  EXPECT_EQ(close.href(), POPUP_CLOSE_URL);
}

TEST(SigninPopupWindow, FixedSizeRequestedPositionAndTheOpenersView) {
  platform::WindowFeatures features;
  features.position = platform::Point{120, 80};
  features.size = platform::Size{400, 300};
  features.opener_label = "main";
  features.opener = std::make_shared<int>(7);

  const platform::WindowBuilder b = signin_popup_window("signin-3", features);
  EXPECT_EQ(b.entry.label, "signin-3");
  EXPECT_EQ(b.entry.url.kind, platform::WindowUrl::Kind::External);
  ASSERT_TRUE(b.entry.url.external.has_value());
  EXPECT_EQ(b.entry.url.external->href(), "about:blank");
  EXPECT_EQ(b.entry.title.value_or(""), "Sign in");
  EXPECT_EQ(b.entry.width, 520);
  EXPECT_EQ(b.entry.height, 680);
  ASSERT_TRUE(b.features.has_value());
  ASSERT_TRUE(b.features->size.has_value());
  EXPECT_EQ(b.features->size->width, 520);
  EXPECT_EQ(b.features->size->height, 680);
  EXPECT_EQ(b.features->opener, features.opener);
  EXPECT_EQ(b.features->opener_label, "main");
  ASSERT_TRUE(b.position.has_value());
  EXPECT_EQ(b.position->x, 120);
  EXPECT_EQ(b.position->y, 80);
  EXPECT_EQ(b.main_frame_scripts, std::vector<std::string>{POPUP_CLOSE_SCRIPT});

  // Without a requested position the facility places the pop-up.
  const platform::WindowBuilder unplaced = signin_popup_window("signin-4", {});
  EXPECT_FALSE(unplaced.position.has_value());
  EXPECT_EQ(unplaced.features->size->width, 520);
}

}  // namespace
}  // namespace pellora::shell
