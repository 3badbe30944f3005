#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "base/path_exists.h"
#include "base/path_text.h"
#include "base/system_folders.h"

namespace pellora::base {
namespace {

namespace fs = std::filesystem;

std::string utf8(const fs::path& p) {
  const std::u8string text = p.u8string();
  return {text.begin(), text.end()};
}

// A scratch folder whose name is beyond ASCII, so each call takes UTF-8 text through the
// system's own form of it (UTF-16 on Windows).
class NonAsciiFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    folder_ = fs::temp_directory_path() / fs::path(u8"chemin-été-Ωμέγα-");
    folder_ += std::to_string(random());
    fs::create_directories(folder_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::current_path(fs::temp_directory_path(), ec);
    fs::remove_all(folder_, ec);
  }
  fs::path folder_;
};

TEST(PathText, JoinsWithOneSeparator) {
  const std::string s(1, PATH_SEPARATOR);
  const struct {
    std::string folder, name, joined;
  } cases[] = {
      {"a", "b", "a" + s + "b"},
      {"a" + s, "b", "a" + s + "b"},
      {"", "b", "b"},
      {s, "b", s + "b"},
  };
  for (const auto& c : cases) EXPECT_EQ(join_path(c.folder, c.name), c.joined) << c.folder;
  EXPECT_EQ(path_file_name("a" + s + "b.json"), "b.json");
  EXPECT_EQ(path_file_name("b.json"), "b.json");
  EXPECT_EQ(path_file_name("a" + s), "");
}

TEST_F(NonAsciiFolder, PathExistsForFilesAndFoldersOnly) {
  const fs::path file = folder_ / fs::path(u8"données.json");
  std::ofstream(file) << "{}";
  EXPECT_TRUE(path_exists(utf8(folder_)));
  EXPECT_TRUE(path_exists(utf8(file)));
  EXPECT_FALSE(path_exists(utf8(folder_ / fs::path(u8"absent-é"))));
  EXPECT_FALSE(path_exists(utf8(file / "below-a-file")));
}

TEST_F(NonAsciiFolder, CurrentFolderIsTheProcesssOwnInUtf8) {
  fs::current_path(folder_);
  auto current = current_folder();
  ASSERT_TRUE(current.ok()) << current.error();
  EXPECT_EQ(*current, utf8(fs::current_path()));
}

TEST(SystemFolders, TempFolderIsAnExistingFolder) {
  auto temp = temp_folder();
  ASSERT_TRUE(temp.has_value());
  EXPECT_TRUE(fs::is_directory(fs::path(std::u8string(temp->begin(), temp->end())))) << *temp;
  EXPECT_NE(temp->back(), PATH_SEPARATOR) << "no separator at the end: " << *temp;
}

}  // namespace
}  // namespace pellora::base
