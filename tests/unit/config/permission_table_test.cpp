// The permission table as data: identifiers in table order, their grants, and the URL scopes.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "shell/context.h"

namespace pellora::shell {
namespace {

using platform::acl::Context;

std::string facility_of(const std::string& command) {
  return command.substr(7, command.find('|') - 7);
}

TEST(PermissionTable, NinetyNineIdentifiersInOrderByFacility) {
  auto table = build_permission_table();
  ASSERT_EQ(table.allowed.size(), 99u);
  std::map<std::string, int> per_facility;
  std::vector<std::string> ids;
  for (const auto& [command, grants] : table.allowed) {
    ASSERT_EQ(command.rfind("plugin:", 0), 0u) << command;
    ++per_facility[facility_of(command)];
    ids.push_back(command);
  }
  EXPECT_EQ(per_facility, (std::map<std::string, int>{{"app", 8}, {"event", 4}, {"http", 5},
                                                      {"image", 5}, {"menu", 22}, {"opener", 1},
                                                      {"path", 8}, {"resources", 1}, {"tray", 12},
                                                      {"webview", 4}, {"window", 29}}));
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end())) << "table order is by identifier";
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 99u);
  for (const char* expected :
       {"plugin:app|version", "plugin:app|platform_version", "plugin:event|listen",
        "plugin:menu|set_as_windows_menu_for_nsapp", "plugin:tray|set_icon_with_as_template",
        "plugin:window|scene_identifier", "plugin:resources|close", "plugin:opener|open_url"}) {
    EXPECT_NE(std::find(ids.begin(), ids.end(), expected), ids.end()) << expected;
  }
  for (const auto& id : ids) {
    auto f = facility_of(id);
    EXPECT_NE(f, "updater") << id;
    EXPECT_NE(f, "window-state") << id;
  }
}

TEST(PermissionTable, EveryGrantIsLocalInMainOnly) {
  auto table = build_permission_table();
  const std::map<std::string, std::vector<std::uint64_t>> scoped = {
      {"plugin:http|fetch", {1, 7}},           {"plugin:http|fetch_cancel", {2, 8}},
      {"plugin:http|fetch_send", {3, 9}},      {"plugin:http|fetch_read_body", {4, 10}},
      {"plugin:http|fetch_cancel_body", {5, 11}}, {"plugin:opener|open_url", {6}},
  };
  for (const auto& [command, grants] : table.allowed) {
    std::vector<std::uint64_t> scopes;
    for (const auto& g : grants) {
      EXPECT_EQ(g.context.kind, Context::Kind::Local) << command;
      EXPECT_EQ(g.windows, std::vector<std::string>{"main"}) << command;
      EXPECT_TRUE(g.webviews.empty()) << command;
      if (g.scope) scopes.push_back(*g.scope);
    }
    auto it = scoped.find(command);
    if (it == scoped.end()) {
      EXPECT_EQ(grants.size(), 1u) << command;
      EXPECT_TRUE(scopes.empty()) << command;
    } else {
      EXPECT_EQ(scopes, it->second) << command;
      EXPECT_EQ(grants.size(), it->second.size()) << command;
    }
  }
  EXPECT_TRUE(table.denied.empty());
  EXPECT_TRUE(table.facility_scopes.empty());
  EXPECT_FALSE(table.governs_own_commands);
}

TEST(PermissionTable, ScopesHoldTheHostGroupsInOrder) {
  auto table = build_permission_table();
  ASSERT_EQ(table.scopes.size(), 11u);
  auto urls = [](const platform::acl::Scope& s) {
    std::vector<std::string> out;
    for (const auto& entry : s.allow) {
      EXPECT_EQ(entry.size(), 1u);
      out.push_back(entry.at("url").get<std::string>());
    }
    return out;
  };
  const std::vector<std::string> group_a = {
      "https://app.pellora.com/*", "https://app.quillary.com/*",
      "https://qzkvmfbnxrtplwhcdyoe.supabase.co/*", "https://hbnrtyuqweopaslkdjfg.supabase.co/*"};
  const std::vector<std::string> group_b = {"https://app.tendrel.com/*",
                                            "https://app.brisklane.com/*"};
  for (std::uint64_t n = 1; n <= 11; ++n) {
    ASSERT_TRUE(table.scopes.count(n)) << n;
    const auto& scope = table.scopes.at(n);
    EXPECT_TRUE(scope.deny.empty()) << n;
    if (n <= 5) {
      EXPECT_EQ(urls(scope), group_a) << n;
    } else if (n == 6) {
      EXPECT_EQ(urls(scope), (std::vector<std::string>{"https://*", "mailto:*"}));
    } else {
      EXPECT_EQ(urls(scope), group_b) << n;
    }
  }
}

}  // namespace
}  // namespace pellora::shell
