#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "platform/site_permissions/store.h"

namespace sp = pellora::platform::site_permissions;
namespace fs = std::filesystem;

namespace {

fs::path temp_folder() {
  std::string tmpl = (fs::temp_directory_path() / "site-permissions-XXXXXX").string();
  return ::mkdtemp(tmpl.data());
}

void spit(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

}  // namespace

TEST(SitePermissions, AnswersSurviveAWriteAndARead) {
  const fs::path folder = temp_folder();
  const fs::path file = folder / "sub" / ".site-permissions.json";
  sp::Answers answers;
  answers[{"https://app.pellora.com", sp::Kind::Notifications}] = true;
  answers[{"https://app.pellora.com", sp::Kind::Geolocation}] = false;
  answers[{"https://pellora.com", sp::Kind::Notifications}] = false;
  ASSERT_TRUE(sp::write_answers(file, answers));
  const sp::Answers read = sp::read_answers(file);
  EXPECT_EQ(read, answers);
  EXPECT_EQ(sp::answer_for(read, "https://app.pellora.com", sp::Kind::Notifications), true);
  EXPECT_EQ(sp::answer_for(read, "https://pellora.com", sp::Kind::Geolocation), std::nullopt);
  EXPECT_EQ(fs::directory_iterator(file.parent_path())->path().filename(), file.filename())
      << "no temporary file is left";
  fs::remove_all(folder);
}

// The answer about a site's many downloads is one more member of the site's object, so a program
// that knows only notifications and location still reads the file, and this one reads the files
// that program wrote.
TEST(SitePermissions, MultipleDownloadsKeepTheFileReadableEitherWay) {
  const fs::path folder = temp_folder();
  const fs::path file = folder / ".site-permissions.json";
  sp::Answers answers;
  answers[{"https://app.pellora.com", sp::Kind::Notifications}] = true;
  answers[{"https://app.pellora.com", sp::Kind::MultipleDownloads}] = false;
  ASSERT_TRUE(sp::write_answers(file, answers));
  EXPECT_EQ(sp::read_answers(file), answers);
  std::ifstream in(file);
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(written,
            "{\n  \"https://app.pellora.com\": {\n    \"notifications\": true,\n"
            "    \"multiple-downloads\": false\n  }\n}");

  spit(file, R"({"https://app.pellora.com": {"notifications": false, "geolocation": true}})");
  sp::Answers earlier;
  earlier[{"https://app.pellora.com", sp::Kind::Notifications}] = false;
  earlier[{"https://app.pellora.com", sp::Kind::Geolocation}] = true;
  EXPECT_EQ(sp::read_answers(file), earlier);
  fs::remove_all(folder);
}

// Anything but our own document asks again: it never stops the program or grants anything.
TEST(SitePermissions, AFileThatIsNotOursMeansAskAgain) {
  const fs::path folder = temp_folder();
  const fs::path file = folder / ".site-permissions.json";
  const std::pair<const char*, std::string> cases[] = {
      {"missing", ""},
      {"not JSON", "allow everything"},
      {"an array", "[true]"},
      {"truncated", R"({"https://a.example": {"notifications": tr)"},
      {"strings for answers", R"({"https://a.example": {"notifications": "true"}})"},
      {"unknown kind", R"({"https://a.example": {"camera": true}})"},
      {"too large",
       R"({"https://a.example": {"notifications": true}})" + std::string(2 << 20, ' ')},
  };
  for (const auto& [name, text] : cases) {
    fs::remove(file);
    if (*name != 'm') spit(file, text);
    EXPECT_TRUE(sp::read_answers(file).empty()) << name;
  }
  fs::remove(file);
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  EXPECT_TRUE(sp::read_answers(file).empty()) << "a FIFO is never waited on";
  fs::remove_all(folder);
}
