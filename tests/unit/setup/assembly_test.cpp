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

namespace memory = platform::memory;
using Calls = std::vector<std::string>;

Calls& calls(App& app) { return memory::record(app).calls; }

// Update hooks that only leave a trace in the toolkit's call log.
UpdateHooks recording_hooks() {
  UpdateHooks hooks;
  hooks.start_update_task = [](App& app) { calls(app).emplace_back("start_update_task"); };
  hooks.install_on_exit = [](App& app) { calls(app).emplace_back("install_on_exit"); };
  hooks.commands = {
      {"qel_update_status", [](App&, const nlohmann::json&) -> Result<nlohmann::json> {
         return nlohmann::json{{"state", "none"}, {"version", nullptr}};
       }}};
  return hooks;
}

App& run_with(const AppContext& context, memory::Options options = {}) {
  memory::next_options() = std::move(options);
  const int status = run_application(context, recording_hooks());
  EXPECT_EQ(status, 0);
  App* app = memory::last_app();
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
  // The shell saves at the exit request, and the window-state facility once more on its own: each
  // save reads the live window first.
  EXPECT_EQ(calls(app),
            (Calls{"build_window main", "apply_menu", "start_update_task", "read_geometry main",
                   "read_geometry main", "install_on_exit", "quit_loop 0"}));
  EXPECT_EQ(memory::record(app).run_events,
            (std::vector<RunEventKind>{RunEventKind::Ready, RunEventKind::ExitRequested,
                                       RunEventKind::Exit}));
  EXPECT_EQ(app.version, "1.0.1");
}

TEST(Assembly, ConfiguredWindowsComeBeforeSetupAndTheLastCloseEndsTheProgram) {
  platform::ShellConfig config = test::shell_config("https://app.example.com/", false);
  platform::WindowEntry panel = test::main_entry("https://app.example.com/panel");
  panel.label = "panel";
  panel.create = true;
  config.windows.push_back(panel);
  memory::Options options;
  std::vector<RunEventKind> seen_by_then;
  options.while_running = [&](App& running) {
    seen_by_then = memory::record(running).run_events;
    calls(running).clear();
    ASSERT_TRUE(platform::request_close(running, "panel"));
    EXPECT_EQ(memory::record(running).run_events, seen_by_then);  // "main" is still open
    ASSERT_TRUE(platform::request_close(running, "main"));
  };
  App& app = run_with(test::context_for(config), std::move(options));
  EXPECT_EQ(memory::record(app).built.front().entry.label, "panel");
  EXPECT_EQ(seen_by_then, std::vector<RunEventKind>{RunEventKind::Ready});
  // The main window's close request saves (reading the window while it is still there), then its
  // end ends the program, whose saves find no window left to read.
  EXPECT_EQ(calls(app), (Calls{"close panel", "close main", "read_geometry main", "install_on_exit",
                               "quit_loop 0"}));
  EXPECT_EQ(memory::record(app).run_events,
            (std::vector<RunEventKind>{RunEventKind::Ready, RunEventKind::ExitRequested,
                                       RunEventKind::Exit}));
  EXPECT_TRUE(app.windows.empty());
}

TEST(Assembly, WithoutAnUpdaterSectionTheUpdateTaskNeverStarts) {
  App& app = run_with(test::context_for(test::shell_config("https://app.example.com/", false)));
  for (const auto& call : calls(app)) EXPECT_NE(call, "start_update_task");
}

TEST(Assembly, WindowStateIsSavedOnlyWhenMainIsAskedToCloseAndFailuresAreIgnored) {
  test::TempDir dir;
  dir.write("blocked", "");  // a file where the configuration folder should be
  memory::Options options;
  options.config_dir = (dir.path() / "blocked" / "com.pellora.test").string();
  App& app = run_with(test::context_for(test::shell_config("https://app.example.com/", true)),
                      std::move(options));
  ASSERT_TRUE(app.registered.window_state);
  EXPECT_EQ(app.registered.window_state->file_name, ".window-state.json");
  EXPECT_FALSE(platform::save_window_state(app));  // the state file cannot be written

  // Closing any window but "main" saves nothing (a save always captures the windows first).
  for (const char* label : {"signin-0", "Main", "main "}) {
    platform::WindowBuilder other;
    other.entry.label = label;
    ASSERT_TRUE(platform::build_window(app, std::move(other)));
    calls(app).clear();
    ASSERT_TRUE(platform::request_close(app, label));
    EXPECT_EQ(calls(app), Calls{"close " + std::string(label)});
  }

  // The main window is still open after the run (the exit closes no window); its close request
  // saves once and the close goes on although the save fails.
  ASSERT_TRUE(platform::window_exists(app, "main"));
  calls(app).clear();
  EXPECT_TRUE(platform::request_close(app, "main"));
  EXPECT_EQ(calls(app), (Calls{"close main", "read_geometry main"}));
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
  memory::next_options().faults.init = "cannot open a display";
  testing::internal::CaptureStderr();
  const int status = run_application(
      test::context_for(test::shell_config("https://app.example.com/", true)), recording_hooks());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "error while building the desktop shell: cannot open a display\n");
  EXPECT_NE(status, 0);
}

// A second start hands over to the running program; without what its windows need the user has
// been told. Either way the start ends as the toolkit answered, and nothing of it runs: a setup
// or a save here would start a second update check or write over the running program's file.
TEST(Assembly, AStartThatEndsAtBuildEndsWithItsStatusAndRunsNothing) {
  for (const int status : {0, 3}) {
    memory::next_options().start_ends = platform::StartEnded{status};
    testing::internal::CaptureStderr();
    EXPECT_EQ(
        run_application(test::context_for(test::shell_config("https://app.example.com/", true)),
                        recording_hooks()),
        status);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << status;
    App* app = memory::last_app();
    ASSERT_NE(app, nullptr);
    // No window, update task, save (which captures the windows first), install or loop.
    EXPECT_EQ(calls(*app), Calls{}) << status;
    EXPECT_TRUE(memory::record(*app).run_events.empty()) << status;
  }
}

// A configured window the toolkit cannot build ends the start before setup, and the loop that
// never ran takes no tasks.
TEST(Assembly, AConfiguredWindowThatCannotBeBuiltEndsTheStart) {
  platform::ShellConfig config = test::shell_config("https://app.example.com/", true);
  config.windows[0].create = true;
  memory::next_options().faults.build_window = "no web view";
  testing::internal::CaptureStderr();
  const int status = run_application(test::context_for(config), recording_hooks());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "error while building the desktop shell: no web view\n");
  EXPECT_EQ(status, 1);
  App* app = memory::last_app();
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(calls(*app), Calls{"build_window main"});
  EXPECT_TRUE(memory::record(*app).run_events.empty());
  EXPECT_FALSE(platform::post_task(*app, [](App&) {}));
  EXPECT_FALSE(platform::emit_to(*app, "main", "ping", nullptr));
}

TEST(Assembly, SetupFailureIsFatalWithTheSetupHookMessage) {
  platform::ShellConfig config = test::shell_config("https://app.example.com/", true);
  config.windows[0].label = "Main";
  memory::next_options() = {};
  testing::internal::CaptureStderr();
  const int status = run_application(test::context_for(config), recording_hooks());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Failed to setup app: error encountered during setup hook: pellora.json declares no "
            "window labelled \"main\"\n");
  EXPECT_EQ(status, 1);
  App* app = memory::last_app();
  ASSERT_NE(app, nullptr);
  EXPECT_TRUE(app->windows.empty());
  EXPECT_EQ(calls(*app), Calls{"quit_loop 1"});
  EXPECT_TRUE(memory::record(*app).run_events.empty());  // never ready, and no exit sequence
}

}  // namespace
}  // namespace pellora::shell
