// The handler factories driven through the in-memory desktop shell facility: what each handler
// asks the platform for, and that it still answers when the platform reports a failure.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "memory_platform.h"
#include "platform/os_word.h"
#include "shell/first_run.h"
#include "shell/main_window_policy.h"
#include "shell/menu_model.h"
#include "shell/signin_popup.h"
#include "test_urls.h"

namespace pellora::shell {
namespace {

namespace memory = platform::memory;
using platform::App;
using platform::PermissionAnswer;
using platform::PermissionKind;
using policy_test::APP;
using policy_test::NO_APP;
using policy_test::U;
using Calls = std::vector<std::string>;

// What the toolkit was asked for, in order.
Calls& calls(App& app) { return memory::record(app).calls; }

// An application whose main window exists, with the call log cleared.
App& app_with_main_window() {
  App& app = memory::make_app(platform::ShellConfig{});
  platform::WindowBuilder main;
  main.entry.label = "main";
  EXPECT_TRUE(platform::build_window(app, std::move(main)).ok());
  calls(app).clear();
  return app;
}

// What a backend does with a main-frame navigation: the decision, then the refusal's consequences.
struct NavigationRules {
  platform::NavigationHandler decide;
  platform::NavigationRefusedHandler refused;
  bool operator()(const url::Url& target) const {
    if (decide(target)) return true;
    refused(target);
    return false;
  }
};

TEST(MainNavigationHandler, RefusedMailAndWebAddressesGoToTheOpenerEvenWhenItFails) {
  App& app = app_with_main_window();
  const NavigationRules remote{make_main_navigation_handler(APP()),
                               make_main_navigation_refused_handler(app, APP())};
  EXPECT_TRUE(remote(U("https://evil.test/")));
  EXPECT_FALSE(remote(U("mailto:sales@pellora.com")));
  EXPECT_FALSE(remote(U("http://evil.test/")));
  EXPECT_TRUE(remote(U("about:blank")));
  EXPECT_EQ(calls(app), (Calls{"open mailto:sales@pellora.com"}));

  calls(app).clear();
  memory::record(app).options.faults.open_url = "no default handler";
  const NavigationRules local{make_main_navigation_handler(NO_APP),
                              make_main_navigation_refused_handler(app, NO_APP)};
  EXPECT_FALSE(local(U("https://app.pellora.com/x")));
  EXPECT_TRUE(local(U("pellora://localhost/index.html")));
  EXPECT_EQ(calls(app), (Calls{"open https://app.pellora.com/x"}));

  // Deciding alone hands nothing on: a frame inside the page may be what navigates.
  calls(app).clear();
  EXPECT_FALSE(remote.decide(U("mailto:sales@pellora.com")));
  EXPECT_EQ(calls(app), Calls{});
}

TEST(MainPermissionHandler, AnswersFromTheTopLevelAddress) {
  const platform::PermissionHandler handler = make_main_permission_handler(APP());
  EXPECT_EQ(
      handler(U("https://app.pellora.com/"), PermissionKind::Camera, U("https://app.pellora.com/")),
      PermissionAnswer::Allow);
  EXPECT_EQ(handler(U("https://app.pellora.com/"), PermissionKind::ClipboardRead,
                    U("https://widget.example.org")),
            PermissionAnswer::Deny);
  EXPECT_EQ(handler(U("https://accounts.google.com/"), PermissionKind::Camera,
                    U("https://accounts.google.com/")),
            PermissionAnswer::Deny);
  EXPECT_EQ(handler(std::nullopt, PermissionKind::Microphone, std::nullopt),
            PermissionAnswer::Deny);
}

TEST(MainNewWindowHandler, BlankRequestBuildsASigninPopupWithItsHandlers) {
  App& app = app_with_main_window();
  SIGNIN_COUNTER.store(0);
  const platform::NewWindowHandler handler = make_main_new_window_handler(app, APP());

  platform::WindowFeatures features;
  features.position = platform::Point{300, 40};
  features.size = platform::Size{400, 300};
  features.opener_label = "main";
  features.opener = std::make_shared<int>(1);
  const platform::NewWindowAnswer answer = handler(U("about:blank"), features);
  ASSERT_EQ(answer.created_label.value_or(""), "signin-0");

  memory::Window* popup = memory::find_window(app, "signin-0");
  ASSERT_NE(popup, nullptr);
  const platform::WindowBuilder& b = popup->builder;
  EXPECT_EQ(b.entry.url.external->href(), "about:blank");
  EXPECT_EQ(b.entry.title.value_or(""), "Sign in");
  EXPECT_EQ(b.features->size->width, 520);
  EXPECT_EQ(b.features->size->height, 680);
  EXPECT_EQ(b.position->x, 300);
  EXPECT_EQ(b.features->opener, features.opener);
  EXPECT_EQ(b.main_frame_scripts, Calls{POPUP_CLOSE_SCRIPT});
  ASSERT_TRUE(b.on_navigation && b.on_navigation_refused && b.on_new_window && b.on_permission);

  // Its own requests are always refused.
  EXPECT_FALSE(b.on_new_window(U("about:blank"), {}).created_label.has_value());
  EXPECT_FALSE(b.on_new_window(U("https://accounts.google.com/"), {}).created_label.has_value());
  EXPECT_EQ(b.on_permission(U("https://app.pellora.com/"), PermissionKind::Microphone,
                            U("https://app.pellora.com/")),
            PermissionAnswer::Deny);
  // A sign-in host of the request opens the next pop-up.
  EXPECT_EQ(handler(U("https://appleid.apple.com/auth"), {}).created_label.value_or(""),
            "signin-1");
  EXPECT_EQ(calls(app), (Calls{"build_window signin-0", "build_window signin-1"}));
}

TEST(MainNewWindowHandler, FailedBuildIsDeniedAndItsNumberStaysUsed) {
  App& app = app_with_main_window();
  SIGNIN_COUNTER.store(0);
  const platform::NewWindowHandler handler = make_main_new_window_handler(app, APP());
  memory::record(app).options.faults.build_window = "the web view could not be made";
  EXPECT_FALSE(handler(U("about:blank"), {}).created_label.has_value());
  memory::record(app).options.faults.build_window.reset();
  EXPECT_EQ(handler(U("about:blank"), {}).created_label.value_or(""), "signin-1");
  EXPECT_EQ(memory::find_window(app, "signin-0"), nullptr);
}

TEST(MainNewWindowHandler, InsideLoadsInMainWebAndMailGoOutEverythingElseIsDropped) {
  App& app = app_with_main_window();
  const platform::NewWindowHandler handler = make_main_new_window_handler(app, APP());
  memory::record(app).options.faults.open_url = "no default handler";
  for (const char* requested :
       {"https://app.pellora.com/deals?id=1#n", "https://www.pellora.com/", "https://biz.whop.com/",
        "https://evil.test/", "mailto:a@example.com", "http://evil.test/", "about:blank#x",
        "data:text/plain,x"}) {
    EXPECT_FALSE(handler(U(requested), {}).created_label.has_value()) << requested;
  }
  EXPECT_EQ(calls(app),
            (Calls{"load main https://app.pellora.com/deals?id=1#n",
                   "load main https://www.pellora.com/", "load main https://biz.whop.com/",
                   "open https://evil.test/", "open mailto:a@example.com"}));

  // Without a main window the inside address is dropped.
  ASSERT_TRUE(platform::request_close(app, "main").ok());
  calls(app).clear();
  EXPECT_FALSE(handler(U("https://app.pellora.com/"), {}).created_label.has_value());
  EXPECT_EQ(calls(app), Calls{});
}

TEST(SigninPopupNavigation, ReturnToTheAppHostClosesThePopupThenMovesMain) {
  App& app = app_with_main_window();
  SIGNIN_COUNTER.store(0);
  const platform::NewWindowHandler handler = make_main_new_window_handler(app, APP());
  ASSERT_TRUE(handler(U("about:blank"), {}).created_label.has_value());
  const platform::WindowBuilder& popup = memory::find_window(app, "signin-0")->builder;
  const NavigationRules navigation{popup.on_navigation, popup.on_navigation_refused};
  calls(app).clear();

  // A frame inside the pop-up asking for the return address is refused and closes nothing.
  EXPECT_FALSE(navigation.decide(U("https://app.pellora.com/auth/callback?code=abc")));
  EXPECT_EQ(memory::pending_tasks(app), 0u);

  EXPECT_TRUE(navigation(U("https://accounts.google.com/o/oauth2/v2/auth")));
  EXPECT_FALSE(navigation(U("https://checkout.stripe.com/")));  // stays; nothing opens
  EXPECT_FALSE(navigation(U("https://evil.test/")));
  EXPECT_EQ(memory::pending_tasks(app), 0u);

  const char* back = "https://app.pellora.com/auth/callback?code=abc#access_token=t";
  EXPECT_FALSE(navigation(U(back)));  // the pop-up never loads it
  EXPECT_EQ(calls(app), Calls{});     // the close waits for the event loop
  EXPECT_EQ(memory::run_tasks(app), 1);
  EXPECT_EQ(calls(app), (Calls{"close signin-0", std::string("load main ") + back}));
  EXPECT_EQ(memory::find_window(app, "signin-0"), nullptr);
}

TEST(SigninPopupNavigation, WindowCloseOfThePageClosesWithoutMovingMain) {
  App& app = app_with_main_window();
  const NavigationRules navigation{make_popup_navigation_handler(APP()),
                                   make_popup_navigation_refused_handler(app, "signin-9", APP())};
  EXPECT_FALSE(navigation(U(POPUP_CLOSE_URL)));
  EXPECT_EQ(memory::run_tasks(app), 1);
  // The pop-up is already gone here: nothing to close, and no return address.
  EXPECT_EQ(calls(app), Calls{});
}

TEST(CloseSigninPopup, ReturnAddressStillReachesMainWhenThePopupIsGone) {
  App& app = app_with_main_window();
  close_signin_popup(app, "signin-5", U("https://app.pellora.com/?ok=1"));
  EXPECT_EQ(calls(app), (Calls{"load main https://app.pellora.com/?ok=1"}));

  ASSERT_TRUE(platform::request_close(app, "main").ok());
  calls(app).clear();
  close_signin_popup(app, "signin-5", U("https://app.pellora.com/?ok=1"));
  EXPECT_EQ(calls(app), Calls{});
}

TEST(MenuHandler, HomeAndReloadActOnTheMainWindowOnly) {
  App& app = app_with_main_window();
  const auto handler = make_menu_handler(*APP());
  handler(app, "home");
  handler(app, "reload");
  handler(app, "about");
  handler(app, "Home");
  EXPECT_EQ(calls(app), (Calls{"load main https://app.pellora.com/", "run_script main"}));
  EXPECT_EQ(memory::find_window(app, "main")->scripts, Calls{"window.location.reload()"});

  ASSERT_TRUE(platform::request_close(app, "main").ok());
  calls(app).clear();
  handler(app, "home");
  handler(app, "reload");
  EXPECT_EQ(calls(app), Calls{});
}

// ---- first-run step against real files --------------------------------------------------------

class FirstRunStep : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("policy-first-run-" + std::to_string(std::random_device()()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root_);
    config_.plugins["desktop-web"] = nlohmann::ordered_json::object(
        {{"firstRun",
          "https://pellora.com/launch?utm_source=desktop&utm_campaign=orvane-desktop"}});
    entry_.url.kind = platform::WindowUrl::Kind::External;
    entry_.url.external = APP();
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  // Runs the step with the configuration folder at `dir` (unset: it cannot be determined) and
  // gives the start address the main window would open.
  std::string run(std::optional<std::filesystem::path> dir) {
    platform::memory::Options options;
    if (dir) options.config_dir = dir->string();
    App& app = memory::make_app(config_, options);
    run_first_run_step(app, entry_, *APP());
    return entry_.url.external->href();
  }
  static std::string read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static void write(const std::filesystem::path& file, const std::string& content) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
  }

  std::filesystem::path root_;
  platform::ShellConfig config_;
  platform::WindowEntry entry_;
};

TEST_F(FirstRunStep, FirstStartOpensTheLaunchPageAndWritesTheMarkerWithItsFolders) {
  const std::filesystem::path dir = root_ / "roaming" / "com.pellora.desktop";
  EXPECT_EQ(run(dir),
            "https://pellora.com/launch?utm_source=desktop&utm_campaign=orvane-desktop"
            "&utm_medium=" +
                std::string(platform::OS_WORD));
  EXPECT_EQ(read(dir / ".first-run-done"), "1");
  // The second start opens the application.
  entry_.url.external = APP();
  EXPECT_EQ(run(dir), "https://app.pellora.com/");
}

TEST_F(FirstRunStep, WindowStateFromAnEarlierShellMeansNoLaunchPageButAMarker) {
  write(root_ / ".window-state.json", "{}");
  EXPECT_EQ(run(root_), "https://app.pellora.com/");
  EXPECT_EQ(read(root_ / ".first-run-done"), "1");
}

TEST_F(FirstRunStep, PresentMarkerIsLeftAlone) {
  write(root_ / ".first-run-done", "kept");
  EXPECT_EQ(run(root_), "https://app.pellora.com/");
  EXPECT_EQ(read(root_ / ".first-run-done"), "kept");
}

TEST_F(FirstRunStep, ForeignSettingKeepsTheStartAddressAndStillWritesTheMarker) {
  config_.plugins["desktop-web"]["firstRun"] = "https://evil.test/launch";
  EXPECT_EQ(run(root_), "https://app.pellora.com/");
  EXPECT_EQ(read(root_ / ".first-run-done"), "1");
}

TEST_F(FirstRunStep, NoFolderMeansNoLaunchPageAndNoMarker) {
  EXPECT_EQ(run(std::nullopt), "https://app.pellora.com/");
  EXPECT_FALSE(std::filesystem::exists(root_));
}

TEST_F(FirstRunStep, UnwritableFolderIsIgnored) {
  // A regular file where the folder should be: nothing can be read or created below it.
  write(root_ / "blocked", "");
  const std::filesystem::path dir = root_ / "blocked" / "com.pellora.desktop";
  EXPECT_NE(run(dir), "https://app.pellora.com/");  // both files count as missing
  EXPECT_FALSE(std::filesystem::exists(dir));
}

}  // namespace
}  // namespace pellora::shell
