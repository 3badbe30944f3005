#include "qel_update/install_kind.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace pellora::qel_update {
namespace {

struct RouteCase {
  const char* what;
  ExecutableFacts facts;
  UpdateRoute route;
};

TEST(UpdateRoute, FollowsWhereTheProgramLivesAndWhoOwnsIt) {
  const RouteCase cases[] = {
      {"the .deb's program, run by a user",
       {"/usr/lib/pellora/pellora", 0, 1000},
       UpdateRoute::package_manager},
      // As root the owner matches, yet a file under /usr is still the package manager's.
      {"the .deb's program, run by root",
       {"/usr/lib/pellora/pellora", 0, 0},
       UpdateRoute::package_manager},
      {"a program in /bin", {"/bin/pellora", 0, 0}, UpdateRoute::package_manager},
      {"the per-user install",
       {"/home/ada/.local/opt/.pellora-1.0.1-x1/pellora", 1000, 1000},
       UpdateRoute::self_install},
      {"root's per-user install",
       {"/root/.local/opt/.pellora-1.0.1-x1/pellora", 0, 0},
       UpdateRoute::self_install},
      {"another user's copy", {"/opt/pellora/pellora", 0, 1000}, UpdateRoute::package_manager},
      {"a hand-made copy in /usr/local, own",
       {"/usr/local/bin/pellora", 1000, 1000},
       UpdateRoute::self_install},
      {"a hand-made copy in /usr/local, root's",
       {"/usr/local/bin/pellora", 0, 1000},
       UpdateRoute::package_manager},
      // Component-wise: /usrdata is not /usr.
      {"a folder whose name starts with usr",
       {"/usrdata/pellora", 1000, 1000},
       UpdateRoute::self_install},
      {"unknown path", {"", 0, 1000}, UpdateRoute::self_install},
      {"relative path", {"usr/lib/pellora/pellora", 0, 0}, UpdateRoute::self_install},
  };
  for (const auto& c : cases) EXPECT_EQ(update_route(c.facts), c.route) << c.what;
}

TEST(UpdateRoute, RunningExecutableIsThisTestProgram) {
  ExecutableFacts facts = running_executable();
  struct stat st {};
  ASSERT_EQ(::stat("/proc/self/exe", &st), 0);
  EXPECT_EQ(facts.path, std::filesystem::canonical("/proc/self/exe").string());
  EXPECT_EQ(facts.owner, st.st_uid);
  EXPECT_EQ(facts.user, ::geteuid());
}

TEST(UpdateRoute, NoticeIsOneUpdateLineNamingTheVersion) {
  std::string line = package_manager_notice("1.2.0");
  EXPECT_EQ(line.rfind("qel-update: 1.2.0 ", 0), 0u) << line;
  EXPECT_NE(line.find("package manager"), std::string::npos) << line;
  EXPECT_EQ(line.find('\n'), std::string::npos) << line;
}

TEST(UpdateRoute, ACopyThatCanReplaceItselfSaysNothing) {
  // This test program lives in the build folder and belongs to whoever built it.
  if (update_route(running_executable()) != UpdateRoute::self_install)
    GTEST_SKIP() << "the build folder is not owned by the user running the tests";
  std::vector<std::string> lines;
  auto write = [&](std::string_view l) { lines.emplace_back(l); };
  EXPECT_FALSE(update_is_left_to_package_manager("1.2.0", write));
  EXPECT_FALSE(update_is_left_to_package_manager("1.3.0", write));
  EXPECT_TRUE(lines.empty());
}

}  // namespace
}  // namespace pellora::qel_update
