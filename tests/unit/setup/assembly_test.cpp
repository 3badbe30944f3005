// run's assembly on the in-memory facility: what is registered and in which order, and what the
// window-event and run-event handlers do on the way out.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "memory_platform.h"
#include "shell/run.h"
#include "shell_fixture.h"

namespace pellora::shell {
namespace {

using platform::App;
using platform::RunEventKind;
using platform::WindowEvent;
using platform::WindowEventKind;

// Update hooks that only leave a trace in the facility's call log.
UpdateHooks recording_hooks() {
  UpdateHooks hooks;
  hooks.start_update_task = [](App& app) { app.calls.emplace_back("start_update_task"); };
  hooks.install_on_exit = [](App& app) { app.calls.emplace_back("install_on_exit"); };
  hooks.commands = {
      {"qel_update_status", [](App&, const nlohmann::json&) -> Result<nlohmann::json> {
         return nlohmann::json{{"state", "none"}, {"version", nullptr}};
       }}};
  return hooks;
}

App& run_with(const AppContext& context, platform::memory::Options options = {}) {
  platform::memory::next_options() = std::move(options);
  const int status = run_application(context, recording_hooks());
  EXPECT_EQ(status, 0);
  App* app = platform::memory::last_app();
  EXPECT_NE(app, nullptr);
  return *app;
}

struct RegistrationCase {
  const char* name;
  nlohmann::ordered_json plugins;
  std::vector<std::string> expected;
};

TEST(Assembly, RegistersTheFacilitiesInOrderAndTheUpdaterOnlyForAnExactSection) {
  const std::vector<std::string> without_updater = {
      "command_handler", "http", "opener", "window_state", "setup", "window_event_handler"};
  std::vector<std::string> with_updater = without_updater;
  with_updater.insert(with_updater.begin(), "updater");
  const nlohmann::ordered_json updater = {{"endpoints", {"https://feed.example.net/x.json"}}};
  const std::vector<RegistrationCase> cases = {
      {"updater section",
       {{"desktop-web", {{"firstRun", "x"}}}, {"updater", updater}},
       with_updater},
      {"no updater section", {{"desktop-web", {{"firstRun", "x"}}}}, without_updater},
      {"no sections at all", nlohmann::ordered_json::object(), without_updater},
      {"another letter case", {{"Updater", updater}}, without_updater},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::ShellConfig config = test::shell_config("https://app.example.com/", false);
    config.plugins = c.plugins;
    App& app = run_with(test::context_for(config));
    EXPECT_EQ(app.registered.registrations, c.expected);
    EXPECT_EQ(has_updater_section(config), c.expected.front() == "updater");
    if (c.expected.front() == "updater") {
      ASSERT_NE(platform::updater_settings(app), nullptr);
      EXPECT_EQ(*platform::updater_settings(app), updater);
    } else {
      EXPECT_EQ(platform::updater_settings(app), nullptr);
    }
  }
}

TEST(Assembly, RunsSetupThenSavesAtTheExitRequestAndInstallsAtExit) {
  App& app = run_with(test::context_for(test::shell_config("https://app.example.com/", true)));
  EXPECT_EQ(app.calls, (std::vector<std::string>{"build_window main", "set_app_menu",
                                                 "on_menu_event", "start_update_task",
                                                 "save_window_state", "install_on_exit"}));
  EXPECT_EQ(app.run_events,
            (std::vector<RunEventKind>{RunEventKind::Ready, RunEventKind::ExitRequested,
                                       RunEventKind::Exit}));
  EXPECT_EQ(app.version, "1.0.1");
}

TEST(Assembly, WithoutAnUpdaterSectionTheUpdateTaskNeverStarts) {
  App& app = run_with(test::context_for(test::shell_config("https://app.example.com/", false)));
  for (const auto& call : app.calls) EXPECT_NE(call, "start_update_task");
}

TEST(Assembly, WindowStateIsSavedOnlyWhenMainIsAskedToCloseAndFailuresAreIgnored) {
  platform::memory::Options options;
  options.faults.save_window_state = "read-only folder";
  App& app = run_with(test::context_for(test::shell_config("https://app.example.com/", true)),
                      std::move(options));
  ASSERT_TRUE(app.registered.window_state);
  EXPECT_EQ(app.registered.window_state->file_name, ".window-state.json");

  const int before = app.window_state_saves;
  platform::memory::fire_window_event(app, {"signin-0", WindowEventKind::CloseRequested});
  platform::memory::fire_window_event(app, {"main", WindowEventKind::Destroyed});
  platform::memory::fire_window_event(app, {"main", WindowEventKind::Other});
  platform::memory::fire_window_event(app, {"Main", WindowEventKind::CloseRequested});
  EXPECT_EQ(app.window_state_saves, before);

  // The main window is still open after the run (the in-memory loop closes nothing); its close
  // request saves once and the close goes on although the save fails.
  ASSERT_TRUE(platform::window_exists(app, "main"));
  EXPECT_TRUE(platform::request_close(app, "main"));
  EXPECT_EQ(app.window_state_saves, before + 1);
  EXPECT_FALSE(platform::window_exists(app, "main"));
}

TEST(Assembly, WindowStateFilterExcludesOnlyTheExactSigninPrefix) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"main", true},      {"signin-0", false}, {"signin-12", false}, {"signin-", false},
      {"signin", true},    {"Signin-1", true},  {"SIGNIN-1", true},   {"", true},
      {"xsignin-1", true}, {"signin_1", true},
  };
  App& app = run_with(test::context_for(test::shell_config("https://app.example.com/", true)));
  ASSERT_TRUE(app.registered.window_state);
  for (const auto& [label, tracked] : cases) {
    EXPECT_EQ(app.registered.window_state->filter(label), tracked) << label;
  }
}

TEST(Assembly, TheOwnCommandsAreTheSelfUpdatesAndReachTheBridge) {
  App& app = run_with(test::context_for(test::shell_config("https://app.example.com/", true)));
  const auto& commands = app.registered.commands;
  ASSERT_EQ(commands.size(), 1u);
  ASSERT_TRUE(commands.contains("qel_update_status"));
  auto status = commands.at("qel_update_status")(app, nlohmann::json::object());
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(*status, (nlohmann::json{{"state", "none"}, {"version", nullptr}}));
  // The application's bridge dispatches to the same table.
  EXPECT_TRUE(app.bridge->dispatcher.own_commands.contains("qel_update_status"));
  // The real hooks register the self-update module's own table.
  EXPECT_TRUE(real_update_hooks().commands.contains("qel_update_status"));
}

TEST(Assembly, BuildFailureStopsWithTheBuildMessage) {
  platform::memory::next_options().faults.build = "cannot open a display";
  testing::internal::CaptureStderr();
  const int status = run_application(
      test::context_for(test::shell_config("https://app.example.com/", true)), recording_hooks());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "error while building the desktop shell: cannot open a display\n");
  EXPECT_NE(status, 0);
}

// A second start hands over to the running program; without what its windows need the user has
// been told. Either way the start ends as the backend answered, and nothing of it runs: a setup
// or a save here would start a second update check or write over the running program's file.
TEST(Assembly, AStartThatEndsAtBuildEndsWithItsStatusAndRunsNothing) {
  for (const int status : {0, 3}) {
    platform::memory::next_options().start_ends = platform::StartEnded{status};
    testing::internal::CaptureStderr();
    EXPECT_EQ(run_application(test::context_for(test::shell_config("https://app.example.com/", true)),
                              recording_hooks()),
              status);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << status;
    App* app = platform::memory::last_app();
    ASSERT_NE(app, nullptr);
    EXPECT_TRUE(app->run_events.empty()) << status;
    EXPECT_TRUE(app->calls.empty()) << status;  // no window, update task, save or install
    EXPECT_EQ(app->window_state_saves, 0) << status;
  }
}

TEST(Assembly, SetupFailureIsFatalWithTheSetupHookMessage) {
  platform::ShellConfig config = test::shell_config("https://app.example.com/", true);
  config.windows[0].label = "Main";
  platform::memory::next_options() = {};
  const int status = run_application(test::context_for(config), recording_hooks());
  EXPECT_NE(status, 0);
  App* app = platform::memory::last_app();
  ASSERT_NE(app, nullptr);
  ASSERT_TRUE(app->setup_error);
  EXPECT_EQ(*app->setup_error,
            "Failed to setup app: error encountered during setup hook: pellora.json declares no "
            "window labelled \"main\"");
  EXPECT_TRUE(app->windows.empty());
  for (const auto& call : app->calls) EXPECT_NE(call, "start_update_task");
}

}  // namespace
}  // namespace pellora::shell
