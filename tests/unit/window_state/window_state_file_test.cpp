// The window-state file: what is read from every kind of content, the exact bytes written, and the
// all-or-nothing replacement of the file.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/window_state/filter.h"
#include "platform/window_state/state_file.h"
#include "window_state_file_fixtures.h"

using namespace window_state_test;

TEST(WindowStateFilter, OnlyTheExactSigninPrefixExcludesAWindow) {
  struct Case {
    const char* label;
    bool tracked;
  };
  const Case cases[] = {
      {"signin-0", false}, {"signin-", false}, {"signin-42", false}, {"signin-x", false},
      {"signin", true},    {"signin0", true},  {"Signin-1", true},   {"SIGNIN-2", true},
      {"main", true},      {"abc", true},      {"", true},           {" signin-1", true},
  };
  for (const auto& c : cases) EXPECT_EQ(ws::is_tracked(c.label), c.tracked) << c.label;
}

TEST(WindowStateFile, ContentThatIsNotAStateDocumentReadsAsNoEntries) {
  const std::string valid_main = "{\"main\": " + entry_with("", "") + "}";
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"blank", "  \n\t"},
      {"truncated", valid_main.substr(0, valid_main.size() / 2)},
      {"missing closing brace", valid_main.substr(0, valid_main.size() - 1)},
      {"not JSON", "width=800"},
      {"trailing garbage", valid_main + "x"},
      {"array", "[" + entry_with("", "") + "]"},
      {"number", "42"},
      {"null", "null"},
      {"string", "\"main\""},
      {"binary", std::string("\0\xff\xfe{", 4)},
  };
  for (const auto& [name, text] : cases) {
    EXPECT_TRUE(ws::parse_window_states(text).empty()) << name;
  }

  TempFolder folder;
  EXPECT_TRUE(ws::read_window_state_file(utf8(folder.path() / ".window-state.json")).empty());
  EXPECT_TRUE(ws::read_window_state_file(utf8(folder.path())).empty()) << "a folder in its place";
}

// Temporary files that a crash left behind go at the next save, once no save can still be
// writing them; files that merely look alike stay.
TEST(WindowStateFile, ASaveRemovesStaleTemporaryFilesOfOurs) {
  TempFolder folder;
  const fs::path file = folder.path() / ".window-state.json";
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
  for (const char* name : {".window-state.json.AbC123", ".window-state.json.zzzzzz",
                           ".window-state.json.fresh1", ".window-state.json.toolong1",
                           ".window-state.json.a-b_cd", ".first-run-done", "notes.AbC123"}) {
    spit(folder.path() / name, "x");
    if (std::string(name) != ".window-state.json.fresh1")
      fs::last_write_time(folder.path() / name, old);
  }
  ASSERT_TRUE(ws::write_window_state_file(utf8(file), {{"main", sample_geometry()}}));
  EXPECT_EQ(names_in(folder.path()),
            (std::vector<std::string>{".first-run-done", ".window-state.json",
                                      ".window-state.json.a-b_cd", ".window-state.json.fresh1",
                                      ".window-state.json.toolong1", "notes.AbC123"}));
}

TEST(WindowStateFile, AnEntryWithABadMemberIsSkippedAndTheOthersStillCount) {
  struct Case {
    const char* key;
    const char* value;  // "" leaves the member out
  };
  const Case bad[] = {
      {"width", "\"800\""},
      {"width", "800.0"},
      {"width", "8e2"},
      {"width", "-1"},
      {"width", "4294967296"},
      {"width", "null"},
      {"width", ""},
      {"height", "true"},
      {"x", "2147483648"},
      {"y", "-2147483649"},
      {"prev_x", "1.5"},
      {"prev_y", ""},
      {"maximized", "0"},
      {"visible", "\"true\""},
      {"decorated", "null"},
      {"fullscreen", ""},
      {"x", "18446744073709551616"},
  };
  for (const auto& c : bad) {
    std::string text = "{\"first\": " + entry_with("", "") +
                       ", \"bad\": " + entry_with(c.key, c.value) +
                       ", \"last\": " + entry_with("", "") + "}";
    auto states = ws::parse_window_states(text);
    EXPECT_EQ(labels_of(states), (std::vector<std::string>{"first", "last"}))
        << c.key << ": " << c.value;
  }

  auto odd = ws::parse_window_states(R"({"a": 1, "b": [], "c": "x", "d": null, "main": )" +
                                     entry_with("", "") + "}");
  EXPECT_EQ(labels_of(odd), std::vector<std::string>{"main"});
}

TEST(WindowStateFile, AValidDocumentReadsInFileOrderWithoutSigninWindows) {
  const std::string text = R"({
  "zeta": {"width": 4294967295, "height": 0, "x": -2147483648, "y": 2147483647,
           "prev_x": -5, "prev_y": 6, "maximized": true, "visible": false,
           "decorated": false, "fullscreen": true, "extra": [1, 2]},
  "signin-0": )" + entry_with("", "") +
                           R"(,
  "main": {"fullscreen": false, "decorated": true, "visible": true, "maximized": false,
           "prev_y": 20, "prev_x": 10, "y": 20, "x": 10, "height": 600, "width": 800}
})";
  auto states = ws::parse_window_states(text);
  ASSERT_EQ(labels_of(states), (std::vector<std::string>{"zeta", "main"}));
  EXPECT_EQ(states[0].second, (ws::WindowGeometry{.width = 4294967295u,
                                                  .height = 0,
                                                  .x = -2147483647 - 1,
                                                  .y = 2147483647,
                                                  .prev_x = -5,
                                                  .prev_y = 6,
                                                  .maximized = true,
                                                  .visible = false,
                                                  .decorated = false,
                                                  .fullscreen = true}));
  EXPECT_EQ(states[1].second, (ws::WindowGeometry{.width = 800,
                                                  .height = 600,
                                                  .x = 10,
                                                  .y = 20,
                                                  .prev_x = 10,
                                                  .prev_y = 20,
                                                  .maximized = false,
                                                  .visible = true,
                                                  .decorated = true,
                                                  .fullscreen = false}));
}

TEST(WindowStateFile, WritesTwoSpaceIndentedMembersInFixedOrder) {
  ws::WindowStates states = {{"main", sample_geometry()},
                             {"signin-3", sample_geometry()},
                             {"report", {.width = 520, .height = 680}}};
  const std::string expected = R"({
  "main": {
    "width": 1440,
    "height": 900,
    "x": -12,
    "y": 34,
    "prev_x": 56,
    "prev_y": -78,
    "maximized": true,
    "visible": true,
    "decorated": false,
    "fullscreen": false
  },
  "report": {
    "width": 520,
    "height": 680,
    "x": 0,
    "y": 0,
    "prev_x": 0,
    "prev_y": 0,
    "maximized": false,
    "visible": true,
    "decorated": true,
    "fullscreen": false
  }
})";
  EXPECT_EQ(ws::serialize_window_states(states), expected);
  EXPECT_EQ(ws::serialize_window_states({}), "{}");
  EXPECT_EQ(ws::serialize_window_states({{"signin-0", sample_geometry()}}), "{}");

  TempFolder folder;
  const fs::path file = folder.path() / ".window-state.json";
  ASSERT_TRUE(ws::write_window_state_file(utf8(file), states).ok());
  EXPECT_EQ(slurp(file), expected);
  auto back = ws::read_window_state_file(utf8(file));
  EXPECT_EQ(back, (ws::WindowStates{states[0], states[2]}));
}

TEST(WindowStateFile, LabelsWithBytesThatAreNotUtf8StillSave) {
  auto text = ws::serialize_window_states({{"caf\xc3\xa9", {}}, {"bad\xff", {}}});
  auto back = ws::parse_window_states(text);
  EXPECT_EQ(labels_of(back), (std::vector<std::string>{"caf\xc3\xa9", "bad\xef\xbf\xbd"}));
}

TEST(WindowStateFile, WriteCreatesMissingFoldersAndLeavesNoTemporaryFile) {
  TempFolder folder;
  const fs::path config = folder.path() / "config" / "com.example.app";
  const fs::path file = config / ".window-state.json";
  ASSERT_TRUE(ws::write_window_state_file(utf8(file), {{"main", sample_geometry()}}).ok());
  ASSERT_TRUE(ws::write_window_state_file(utf8(file), {{"other", sample_geometry()}}).ok());
  EXPECT_EQ(names_in(config), std::vector<std::string>{".window-state.json"});
  EXPECT_EQ(labels_of(ws::read_window_state_file(utf8(file))), std::vector<std::string>{"other"});
}

TEST(WindowStateFile, AFolderThatCannotBeMadeIsAnErrorAndWritesNothing) {
  TempFolder folder;
  const fs::path blocker = folder.path() / "not-a-folder";
  spit(blocker, "plain file");
  auto status = ws::write_window_state_file(utf8(blocker / "app" / ".window-state.json"),
                                            {{"main", sample_geometry()}});
  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.error().find("not-a-folder"), std::string::npos) << status.error();
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"not-a-folder"});
  EXPECT_EQ(slurp(blocker), "plain file");
}

// A folder standing where the file should be: the rename fails and the temporary file goes.
TEST(WindowStateFile, ARenameThatFailsLeavesNoTemporaryFile) {
  TempFolder folder;
  const fs::path file = folder.path() / ".window-state.json";
  fs::create_directories(file / "occupied");
  auto status = ws::write_window_state_file(utf8(file), {{"main", sample_geometry()}});
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{".window-state.json"});
  EXPECT_TRUE(fs::is_directory(file / "occupied"));
}
