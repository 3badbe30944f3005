// The facility's memory across a run: what a new window gets back, how captures fold in, and what
// a save keeps.
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "platform/window_state/state_file.h"
#include "platform/window_state/tracker.h"

namespace ws = pellora::platform::window_state;
namespace fs = std::filesystem;

namespace {

std::string utf8(const fs::path& p) {
  const std::u8string text = p.u8string();
  return {text.begin(), text.end()};
}

class WindowStateTrackerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    folder_ = fs::temp_directory_path() /
              ("window-tracker-" + std::to_string(random()) + std::to_string(random()));
    fs::create_directories(folder_);
    file_ = folder_ / ".window-state.json";
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }

  fs::path folder_;
  fs::path file_;
};

ws::WindowGeometry normal_at(int32_t x, int32_t y, uint32_t w, uint32_t h) {
  return {.width = w, .height = h, .x = x, .y = y, .prev_x = x, .prev_y = y};
}

}  // namespace

TEST_F(WindowStateTrackerTest, ASaveKeepsWindowsThatAreNotOpenAndNeverWritesSigninWindows) {
  ASSERT_TRUE(ws::write_window_state_file(utf8(file_), {{"report", normal_at(5, 6, 300, 200)},
                                                        {"main", normal_at(1, 2, 3, 4)}})
                  .ok());

  auto tracker = ws::open_window_state(utf8(file_), {});
  EXPECT_EQ(ws::saved_geometry(tracker, "main"), normal_at(1, 2, 3, 4));
  EXPECT_EQ(ws::saved_geometry(tracker, "settings"), std::nullopt);

  ws::remember(tracker, "main", normal_at(100, 120, 1440, 900));
  ws::remember(tracker, "signin-0", normal_at(7, 7, 520, 680));
  ws::remember(tracker, "settings", normal_at(9, 9, 640, 480));
  EXPECT_EQ(ws::saved_geometry(tracker, "signin-0"), std::nullopt);
  ASSERT_TRUE(ws::save(tracker).ok());

  auto on_disk = ws::read_window_state_file(utf8(file_));
  EXPECT_EQ(on_disk, (ws::WindowStates{{"report", normal_at(5, 6, 300, 200)},
                                       {"main", normal_at(100, 120, 1440, 900)},
                                       {"settings", normal_at(9, 9, 640, 480)}}));
}

TEST_F(WindowStateTrackerTest, SigninEntriesInTheFileAreNeitherRestoredNorWrittenBack) {
  {
    std::ofstream out(file_);
    out << R"({"signin-1": {"width": 520, "height": 680, "x": 0, "y": 0, "prev_x": 0,
      "prev_y": 0, "maximized": false, "visible": true, "decorated": true, "fullscreen": false}})";
  }
  auto tracker = ws::open_window_state(utf8(file_), {});
  EXPECT_EQ(ws::saved_geometry(tracker, "signin-1"), std::nullopt);
  ASSERT_TRUE(ws::save(tracker).ok());
  EXPECT_TRUE(ws::read_window_state_file(utf8(file_)).empty());
}

TEST_F(WindowStateTrackerTest, AConfiguredFilterNarrowsTrackingButNeverAdmitsSigninWindows) {
  auto tracker = ws::open_window_state(
      utf8(file_), [](std::string_view label) { return label != "hidden-helper"; });
  EXPECT_TRUE(ws::is_tracked("main", tracker.filter));
  EXPECT_FALSE(ws::is_tracked("hidden-helper", tracker.filter));
  auto permissive = ws::open_window_state(utf8(file_), [](std::string_view) { return true; });
  EXPECT_FALSE(ws::is_tracked("signin-0", permissive.filter));
  ws::remember(permissive, "signin-0", normal_at(1, 1, 1, 1));
  EXPECT_TRUE(permissive.states.empty());
}

// Maximizing keeps the normal-state size and position, so un-maximizing after a restart goes back
// to them; back in normal state, prev follows the window again.
TEST_F(WindowStateTrackerTest, MaximizedAndFullScreenCapturesKeepTheNormalSizeAndPosition) {
  auto tracker = ws::open_window_state(utf8(file_), {});
  ws::remember(tracker, "main", normal_at(100, 120, 1000, 700));

  ws::WindowGeometry maximized{.width = 1920, .height = 1080, .x = 0, .y = 0, .maximized = true};
  ws::remember(tracker, "main", maximized);
  EXPECT_EQ(ws::saved_geometry(tracker, "main"), (ws::WindowGeometry{.width = 1000,
                                                                     .height = 700,
                                                                     .x = 0,
                                                                     .y = 0,
                                                                     .prev_x = 100,
                                                                     .prev_y = 120,
                                                                     .maximized = true}));

  ws::WindowGeometry fullscreen{.width = 1920, .height = 1080, .x = 0, .y = 0, .fullscreen = true};
  ws::remember(tracker, "main", fullscreen);
  EXPECT_EQ(ws::saved_geometry(tracker, "main")->prev_x, 100);
  EXPECT_EQ(ws::saved_geometry(tracker, "main")->width, 1000u);

  ws::remember(tracker, "main", normal_at(300, 40, 800, 600));
  EXPECT_EQ(ws::saved_geometry(tracker, "main"), normal_at(300, 40, 800, 600));

  // First seen already maximized: nothing better is known than the maximized geometry.
  EXPECT_EQ(ws::settle(std::nullopt, maximized),
            (ws::WindowGeometry{.width = 1920, .height = 1080, .maximized = true}));
}

TEST_F(WindowStateTrackerTest, WithoutAConfigurationFolderNothingIsReadOrSaved) {
  auto tracker = ws::open_window_state({}, {});
  ws::remember(tracker, "main", normal_at(1, 2, 3, 4));
  EXPECT_FALSE(ws::save(tracker).ok());
}

TEST_F(WindowStateTrackerTest, AnUnwritableFolderFailsTheSaveAndKeepsWhatWasKnown) {
  std::ofstream(folder_ / "blocker") << "x";
  auto tracker = ws::open_window_state(utf8(folder_ / "blocker" / ".window-state.json"), {});
  ws::remember(tracker, "main", normal_at(1, 2, 3, 4));
  EXPECT_FALSE(ws::save(tracker).ok());
  EXPECT_EQ(ws::saved_geometry(tracker, "main"), normal_at(1, 2, 3, 4));
}

namespace {

// What a window being built gets: the saved geometry when it is tracked and has one, and whether
// it shows. A saved hide never keeps away a window its configuration shows.
TEST(WindowStateRestoration, TheSavedGeometryAndTheVisibilityRule) {
  ws::WindowStateTracker tracker = ws::open_window_state({}, {});
  const ws::WindowGeometry shown{
      .width = 640, .height = 480, .x = 5, .y = 6, .prev_x = 5, .prev_y = 6};
  ws::WindowGeometry hidden = shown;
  hidden.visible = false;
  tracker.states = {{"main", shown}, {"report", hidden}, {"signin-0", shown}};
  struct Case {
    const char* label;
    bool configured_visible;
    bool restored;
    bool shown;
  };
  const Case cases[] = {
      {"main", true, true, true},         {"main", false, true, true},
      {"report", true, true, true},       {"report", false, true, false},
      {"never-saved", true, false, true}, {"never-saved", false, false, false},
      {"signin-0", false, false, false},  {"signin-0", true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.label) + (c.configured_visible ? " configured shown" : " hidden"));
    const ws::Restoration r = ws::restoration(tracker, c.label, c.configured_visible);
    EXPECT_EQ(r.geometry.has_value(), c.restored);
    if (c.restored) {
      EXPECT_EQ(r.geometry->width, 640u);
    }
    EXPECT_EQ(r.shown, c.shown);
  }
}

// A hide keeps the place the window had on screen; a window never seen, or an untracked one,
// gains no entry.
TEST(WindowStateRestoration, AHideKeepsThePlaceAndTurnsOnlyTheVisibility) {
  ws::WindowStateTracker tracker = ws::open_window_state({}, {});
  ws::WindowGeometry maximized{
      .width = 640, .height = 480, .x = 0, .y = 0, .prev_x = 70, .prev_y = 80, .maximized = true};
  tracker.states = {{"main", maximized}};
  ws::remember_hidden(tracker, "main");
  ws::remember_hidden(tracker, "never-seen");
  ws::remember_hidden(tracker, "signin-0");
  maximized.visible = false;
  ASSERT_EQ(tracker.states.size(), 1u);
  EXPECT_EQ(tracker.states[0].second, maximized);
}

}  // namespace
