// The setup sequence's steps, their order and their branches, on the in-memory facility.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "memory_platform.h"
#include "platform/os_word.h"
#include "shell/link_routing.h"
#include "shell/menu_model.h"
#include "shell/preconnect.h"
#include "shell/setup.h"
#include "shell_fixture.h"

namespace pellora::shell {
namespace {

using platform::App;
namespace memory = platform::memory;

constexpr const char* APP = "https://app.example.com/";

UpdateHooks recording_hooks() {
  UpdateHooks hooks;
  hooks.start_update_task = [](App& app) {
    memory::record(app).calls.emplace_back("start_update_task");
  };
  return hooks;
}

struct SetupRun {
  App* app = nullptr;
  Status status = ok();
};

SetupRun setup(const platform::ShellConfig& config, bool has_updater,
               std::optional<std::string> config_dir = std::nullopt, memory::Faults faults = {}) {
  memory::Options options;
  options.config_dir = std::move(config_dir);
  options.faults = std::move(faults);
  App& app = memory::make_app(config, std::move(options));
  Status status = run_setup(app, has_updater, "Pellora", recording_hooks());
  return {&app, std::move(status)};
}

const platform::WindowBuilder& main_builder(App& app) {
  memory::Window* window = memory::find_window(app, "main");
  EXPECT_NE(window, nullptr);
  return window->builder;
}

std::string start_address(App& app) {
  const auto& url = main_builder(app).entry.url;
  if (url.kind == platform::WindowUrl::Kind::Local) return "local:" + url.local_path;
  return url.external->href();
}

TEST(Setup, RemoteApplicationGetsEveryHandlerTheMenuAndTheUpdateTaskInOrder) {
  test::TempDir dir;
  auto run = setup(test::shell_config(APP, true), true, dir.path().string());
  ASSERT_TRUE(run.status) << run.status.error();
  App& app = *run.app;
  EXPECT_EQ(memory::record(app).calls,
            (std::vector<std::string>{"build_window main", "apply_menu", "start_update_task"}));
  const platform::WindowBuilder& builder = main_builder(app);
  EXPECT_EQ(builder.entry.title, "Pellora");
  EXPECT_TRUE(builder.on_navigation && builder.on_navigation_refused);
  EXPECT_TRUE(builder.on_new_window);
  EXPECT_TRUE(builder.on_permission);
  const url::Url app_url = *url::parse(APP);
  EXPECT_EQ(builder.main_frame_scripts, std::vector<std::string>{link_routing_script(app_url)});
  ASSERT_TRUE(app.menu);
  EXPECT_EQ(app.menu->submenus.size(), 4u);
  EXPECT_EQ(app.menu->submenus[0].label, "Pellora");
  EXPECT_EQ(app.menu->submenus[2].items.size(), 4u);  // Home, Reload, separator, full screen
  EXPECT_EQ(app.menu_handlers.size(), 1u);

  // The menu handler carries the configured address, not the first-run page the window opened.
  memory::fire_menu_event(app, "home");
  EXPECT_EQ(memory::find_window(app, "main")->navigations, std::vector<std::string>{APP});
}

TEST(Setup, BackendHostsAreWarmedFromTheMainFrameBeforeLinkRouting) {
  const std::vector<std::string> backends = {"one.supabase.co"};
  App& app = memory::make_app(test::shell_config(APP, false), {});
  ASSERT_TRUE(run_setup(app, false, "Pellora", recording_hooks(), backends));
  const url::Url app_url = *url::parse(APP);
  EXPECT_EQ(main_builder(app).main_frame_scripts,
            (std::vector<std::string>{preconnect_script(app_url, backends),
                                      link_routing_script(app_url)}));

  // A local start page has no back end to warm.
  App& local = memory::make_app(test::shell_config("", false), {});
  ASSERT_TRUE(run_setup(local, false, "Pellora", recording_hooks(), backends));
  EXPECT_TRUE(main_builder(local).main_frame_scripts.empty());
}

TEST(Setup, HandlersCarryTheApplicationAddress) {
  auto run = setup(test::shell_config(APP, false), false);
  ASSERT_TRUE(run.status);
  const platform::WindowBuilder& builder = main_builder(*run.app);
  EXPECT_TRUE(builder.on_navigation(*url::parse("https://foreign.example.org/")));
  EXPECT_FALSE(builder.on_navigation(*url::parse("http://app.example.com/")));
  EXPECT_EQ(builder.on_permission(url::parse(APP).value(), platform::PermissionKind::Microphone,
                                  url::parse(APP).value()),
            platform::PermissionAnswer::Allow);
  EXPECT_EQ(builder.on_permission(url::parse("https://foreign.example.org/").value(),
                                  platform::PermissionKind::Microphone,
                                  url::parse("https://foreign.example.org/").value()),
            platform::PermissionAnswer::Deny);
}

TEST(Setup, FirstStartOpensTheLaunchPageOnceAndWritesTheMarker) {
  test::TempDir dir;
  const std::string launch =
      "https://example.com/launch?utm_source=desktop&utm_campaign=test"
      "&utm_medium=" +
      std::string(platform::OS_WORD);
  auto first = setup(test::shell_config(APP, false), false, dir.path().string());
  ASSERT_TRUE(first.status);
  EXPECT_EQ(start_address(*first.app), launch);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / ".first-run-done"));

  auto second = setup(test::shell_config(APP, false), false, dir.path().string());
  ASSERT_TRUE(second.status);
  EXPECT_EQ(start_address(*second.app), APP);
}

TEST(Setup, AWindowStateFileMeansAnEarlierStart) {
  test::TempDir dir;
  dir.write(".window-state.json", "{}");
  auto run = setup(test::shell_config(APP, false), false, dir.path().string());
  ASSERT_TRUE(run.status);
  EXPECT_EQ(start_address(*run.app), APP);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / ".first-run-done"));
}

TEST(Setup, UnknownConfigurationFolderSkipsFirstRun) {
  auto run = setup(test::shell_config(APP, false), false, std::nullopt);
  ASSERT_TRUE(run.status);
  EXPECT_EQ(start_address(*run.app), APP);
}

TEST(Setup, WithoutAnHttpsStartAddressOnlyTheNavigationHandlerIsAttached) {
  struct Case {
    const char* name;
    std::string address;  // empty: the local page
    std::string start;
  };
  const std::vector<Case> cases = {
      {"local page", "", "local:index.html"},
      {"http address", "http://app.example.com/", "http://app.example.com/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    auto run = setup(test::shell_config(c.address, true), true, dir.path().string());
    ASSERT_TRUE(run.status) << run.status.error();
    App& app = *run.app;
    EXPECT_EQ(memory::record(app).calls,
              (std::vector<std::string>{"build_window main", "apply_menu", "start_update_task"}));
    const platform::WindowBuilder& builder = main_builder(app);
    EXPECT_TRUE(builder.on_navigation);
    EXPECT_FALSE(builder.on_new_window);
    EXPECT_FALSE(builder.on_permission);
    EXPECT_TRUE(builder.main_frame_scripts.empty());
    EXPECT_EQ(start_address(app), c.start);
    ASSERT_TRUE(app.menu);
    ASSERT_EQ(app.menu->submenus[2].items.size(), 1u);
    EXPECT_EQ(app.menu->submenus[2].items[0].predefined, platform::PredefinedKind::Fullscreen);
    EXPECT_TRUE(app.menu_handlers.empty());
    EXPECT_FALSE(std::filesystem::exists(dir.path() / ".first-run-done"));

    // A local page hands https addresses to the default handler and stays.
    const url::Url foreign = *url::parse("https://foreign.example.org/a");
    EXPECT_FALSE(builder.on_navigation(foreign));
    builder.on_navigation_refused(foreign);
    EXPECT_EQ(memory::record(app).opened_urls,
              std::vector<std::string>{"https://foreign.example.org/a"});
  }
}

TEST(Setup, MaximizedIsClearedOnlyWhenAWindowStateFileExists) {
  struct Case {
    const char* name;
    bool configured;
    bool folder_known;
    bool state_file;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"first start", true, true, false, true},
      {"saved state decides", true, true, true, false},
      {"folder unknown", true, false, false, true},
      {"not maximized", false, true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    if (c.state_file) dir.write(".window-state.json", "{}");
    platform::ShellConfig config = test::shell_config(APP, false);
    config.windows[0].maximized = c.configured;
    std::optional<std::string> folder;
    if (c.folder_known) folder = dir.path().string();
    auto run = setup(config, false, folder);
    ASSERT_TRUE(run.status);
    EXPECT_EQ(main_builder(*run.app).entry.maximized, c.expected);
    EXPECT_EQ(platform::config(*run.app).windows[0].maximized, c.configured);  // record unchanged
  }
}

TEST(Setup, ASecondStartBuildsAClosedMainWindowAgainAtTheApplicationAddress) {
  test::TempDir dir;  // empty: the first start opens the launch page
  platform::ShellConfig config = test::shell_config(APP, false);
  config.windows[0].maximized = true;
  auto run = setup(config, false, dir.path().string());
  ASSERT_TRUE(run.status);
  App& app = *run.app;
  EXPECT_NE(start_address(app), APP);

  // While the main window is open, a second start builds nothing.
  memory::hand_over_second_start(app);
  EXPECT_EQ(memory::record(app).built.size(), 1u);

  // Closed while a pop-up stays open; its state was saved at the close.
  platform::WindowBuilder popup;
  popup.entry.label = "signin-0";
  ASSERT_TRUE(platform::build_window(app, std::move(popup)));
  ASSERT_TRUE(platform::request_close(app, "main"));
  dir.write(".window-state.json", "{}");
  memory::hand_over_second_start(app);
  ASSERT_EQ(memory::record(app).built.size(), 3u);
  EXPECT_EQ(start_address(app), APP);
  const platform::WindowBuilder& again = main_builder(app);
  EXPECT_FALSE(again.entry.maximized);  // the saved state decides
  EXPECT_TRUE(again.on_navigation && again.on_navigation_refused && again.on_new_window &&
              again.on_permission);
  EXPECT_EQ(again.main_frame_scripts,
            std::vector<std::string>{link_routing_script(*url::parse(APP))});
}

TEST(Setup, MissingMainFailsWithTheEditionFileName) {
  const std::vector<std::vector<std::string>> label_sets = {{}, {"Main"}, {"main "}, {"signin-0"}};
  for (const auto& labels : label_sets) {
    platform::ShellConfig config = test::shell_config(APP, true);
    config.windows.clear();
    for (const auto& label : labels) {
      config.windows.push_back(test::main_entry(APP));
      config.windows.back().label = label;
    }
    auto run = setup(config, true);
    ASSERT_FALSE(run.status);
    EXPECT_EQ(run.status.error(), "pellora.json declares no window labelled \"main\"");
    EXPECT_TRUE(memory::record(*run.app).calls.empty());
  }
}

TEST(Setup, TheFirstOfTwoMainEntriesIsUsed) {
  platform::ShellConfig config = test::shell_config(APP, false);
  config.windows[0].title = "first";
  config.windows.push_back(test::main_entry("https://other.example.org/"));
  config.windows.back().title = "second";
  auto run = setup(config, false);
  ASSERT_TRUE(run.status);
  EXPECT_EQ(main_builder(*run.app).entry.title, "first");
  EXPECT_EQ(start_address(*run.app), APP);
}

TEST(Setup, WindowOrMenuFailureFailsTheSequenceBeforeLaterSteps) {
  memory::Faults window_fault;
  window_fault.build_window = "no web view";
  auto no_window = setup(test::shell_config(APP, true), true, std::nullopt, window_fault);
  ASSERT_FALSE(no_window.status);
  EXPECT_EQ(no_window.status.error(), "no web view");
  EXPECT_EQ(memory::record(*no_window.app).calls, std::vector<std::string>{"build_window main"});

  memory::Faults menu_fault;
  menu_fault.apply_menu = "menu refused";
  auto no_menu = setup(test::shell_config(APP, true), true, std::nullopt, menu_fault);
  ASSERT_FALSE(no_menu.status);
  EXPECT_EQ(no_menu.status.error(), "menu refused");
  EXPECT_EQ(memory::record(*no_menu.app).calls,
            (std::vector<std::string>{"build_window main", "apply_menu"}));
  EXPECT_FALSE(no_menu.app->menu);  // a menu the bars refused is not the application's
  EXPECT_TRUE(no_menu.app->menu_handlers.empty());
}

TEST(Setup, MissingMainMessageNamesWhateverFileTheEditionCameFrom) {
  platform::ShellConfig config;
  config.source_file = "fixture-local.json";
  EXPECT_EQ(missing_main_message(config),
            "fixture-local.json declares no window labelled \"main\"");
}

}  // namespace
}  // namespace pellora::shell
