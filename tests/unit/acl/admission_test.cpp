#include "platform/acl/admission.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/context.h"
#include "url/url.h"

namespace pellora::platform::acl {
namespace {

using nlohmann::json;

url::Url U(const char* address) {
  auto parsed = url::parse(address);
  EXPECT_TRUE(parsed.ok()) << address;
  return parsed.ok() ? *parsed : url::Url{};
}

const char* const LOCAL_PAGE = "pellora://localhost/index.html";
const char* const APP_PAGE = "https://app.pellora.com/deals";
const char* const SIGNIN_PAGE = "https://accounts.google.com/o/oauth2/v2/auth";

CallSite site(const char* page, const char* window, const char* webview) {
  return CallSite{origin_of(U(page)), window, webview};
}

const PermissionTable& table() {
  static const PermissionTable t = shell::build_permission_table();
  return t;
}

std::string refused(const std::string& cmd) { return "Command " + cmd + " not allowed by ACL"; }

std::vector<json> hosts(std::initializer_list<const char*> list) {
  std::vector<json> out;
  for (const char* host : list) out.push_back(json{{"url", std::string("https://") + host + "/*"}});
  return out;
}

const std::vector<json> GROUP_A =
    hosts({"app.pellora.com", "app.quillary.com", "qzkvmfbnxrtplwhcdyoe.supabase.co",
           "hbnrtyuqweopaslkdjfg.supabase.co"});
const std::vector<json> GROUP_B = hosts({"app.tendrel.com", "app.brisklane.com"});

std::vector<json> concat(std::vector<json> a, const std::vector<json>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(OriginOf, OnlyTheLocalContentSchemeIsLocal) {
  EXPECT_EQ(origin_of(U("pellora://localhost/index.html")).kind, Origin::Kind::Local);
  EXPECT_EQ(origin_of(U("PELLORA://localhost/other.html")).kind, Origin::Kind::Local);
  for (const char* remote : {"https://app.pellora.com/", "http://localhost/index.html",
                             "pellora-x://localhost/index.html", "file:///index.html",
                             "about:blank", "https://localhost/pellora://localhost/"}) {
    Origin o = origin_of(U(remote));
    EXPECT_EQ(o.kind, Origin::Kind::Remote) << remote;
    ASSERT_TRUE(o.address.has_value());
    EXPECT_EQ(o.address->href(), U(remote).href());
  }
}

struct Case {
  std::string cmd;
  const char* page;
  const char* window;
  const char* webview;
  // Empty: admitted; otherwise the refusal text.
  std::string refusal;
};

TEST(Admit, ProgramTableDecidesEveryKindOfCall) {
  const std::string version = "plugin:app|version";
  const std::string own = "qel_update_status";
  const Case cases[] = {
      // Local content in the main window reaches the facility commands.
      {version, LOCAL_PAGE, "main", "main", ""},
      {"plugin:event|listen", LOCAL_PAGE, "main", "main", ""},
      {"plugin:window|title", "pellora://localhost/nested/page.html", "main", "main", ""},
      // The window pattern alone decides; the web view's label does not need to match.
      {version, LOCAL_PAGE, "main", "some-view", ""},
      {version, LOCAL_PAGE, "other", "main", refused(version)},
      // Remote content, including the hosted application in the main window, gets nothing.
      {version, APP_PAGE, "main", "main", refused(version)},
      {"plugin:event|listen", APP_PAGE, "main", "main", refused("plugin:event|listen")},
      {"plugin:opener|open_url", APP_PAGE, "main", "main", refused("plugin:opener|open_url")},
      {"plugin:http|fetch", APP_PAGE, "main", "main", refused("plugin:http|fetch")},
      // Sign-in pop-ups and a window labelled "Main" are refused whatever the origin.
      {version, LOCAL_PAGE, "signin-0", "signin-0", refused(version)},
      {version, LOCAL_PAGE, "signin-12", "signin-12", refused(version)},
      {version, SIGNIN_PAGE, "signin-0", "signin-0", refused(version)},
      {version, LOCAL_PAGE, "Main", "Main", refused(version)},
      {version, LOCAL_PAGE, "main ", "main ", refused(version)},
      // Identifiers are compared byte for byte.
      {"plugin:app|Version", LOCAL_PAGE, "main", "main", refused("plugin:app|Version")},
      {"plugin:APP|version", LOCAL_PAGE, "main", "main", refused("plugin:APP|version")},
      {"plugin:app|version ", LOCAL_PAGE, "main", "main", refused("plugin:app|version ")},
      {"plugin:app", LOCAL_PAGE, "main", "main", refused("plugin:app")},
      {"plugin:", LOCAL_PAGE, "main", "main", refused("plugin:")},
      {"plugin:nothing|here", LOCAL_PAGE, "main", "main", refused("plugin:nothing|here")},
      // The updater and window-state facilities have no grant at all.
      {"plugin:updater|check", LOCAL_PAGE, "main", "main", refused("plugin:updater|check")},
      {"plugin:updater|install", LOCAL_PAGE, "main", "main", refused("plugin:updater|install")},
      {"plugin:updater|check", APP_PAGE, "main", "main", refused("plugin:updater|check")},
      {"plugin:window-state|save_window_state", LOCAL_PAGE, "main", "main",
       refused("plugin:window-state|save_window_state")},
      {"plugin:window-state|restore_state", APP_PAGE, "main", "main",
       refused("plugin:window-state|restore_state")},
      // Own commands: local content from any window goes to the shell's handler without a grant;
      // unknown names are the dispatcher's business, not the table's.
      {own, LOCAL_PAGE, "main", "main", ""},
      {own, LOCAL_PAGE, "Main", "Main", ""},
      {own, LOCAL_PAGE, "signin-3", "signin-3", ""},
      {"qel_update_Status", LOCAL_PAGE, "main", "main", ""},
      {"qel_update_status ", LOCAL_PAGE, "main", "main", ""},
      // Remote content may not call them.
      {own, APP_PAGE, "main", "main", refused(own)},
      {own, SIGNIN_PAGE, "signin-0", "signin-0", refused(own)},
      {"qel_update_Status", APP_PAGE, "main", "main", refused("qel_update_Status")},
  };
  for (const auto& c : cases) {
    auto result = admit(table(), c.cmd, site(c.page, c.window, c.webview));
    SCOPED_TRACE(c.cmd + " from " + c.page + " in " + c.window + "/" + c.webview);
    if (c.refusal.empty()) {
      EXPECT_TRUE(result.ok()) << result.error();
    } else {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error(), c.refusal);
    }
  }
}

TEST(Admit, RoutesAndSplitsTheIdentifier) {
  auto facility = admit(table(), "plugin:http|fetch_read_body", site(LOCAL_PAGE, "main", "main"));
  ASSERT_TRUE(facility.ok());
  EXPECT_EQ(facility->route, Admission::Route::Facility);
  EXPECT_EQ(facility->facility, "http");
  EXPECT_EQ(facility->command, "fetch_read_body");

  auto own = admit(table(), "qel_update_status", site(LOCAL_PAGE, "signin-1", "signin-1"));
  ASSERT_TRUE(own.ok());
  EXPECT_EQ(own->route, Admission::Route::OwnCommand);
  EXPECT_EQ(own->command, "qel_update_status");
  EXPECT_TRUE(own->scope.allow.empty());
}

TEST(Admit, ScopedCommandsCarryBothGroupsInTableOrder) {
  const auto both = concat(GROUP_A, GROUP_B);
  for (const char* cmd : {"plugin:http|fetch", "plugin:http|fetch_cancel", "plugin:http|fetch_send",
                          "plugin:http|fetch_read_body", "plugin:http|fetch_cancel_body"}) {
    auto result = admit(table(), cmd, site(LOCAL_PAGE, "main", "main"));
    ASSERT_TRUE(result.ok()) << cmd;
    EXPECT_EQ(result->scope.allow, both) << cmd;
    EXPECT_TRUE(result->scope.deny.empty()) << cmd;
  }
  auto opener = admit(table(), "plugin:opener|open_url", site(LOCAL_PAGE, "main", "main"));
  ASSERT_TRUE(opener.ok());
  EXPECT_EQ(opener->scope.allow,
            (std::vector<json>{json{{"url", "https://*"}}, json{{"url", "mailto:*"}}}));

  auto plain = admit(table(), "plugin:app|version", site(LOCAL_PAGE, "main", "main"));
  ASSERT_TRUE(plain.ok());
  EXPECT_TRUE(plain->scope.allow.empty());
  EXPECT_TRUE(plain->scope.deny.empty());
}

// The program's table uses only local grants and no denied entries; the remaining rules of the
// algorithm are shown on a small table of their own.
Grant grant(Context context, std::vector<std::string> windows, std::vector<std::string> webviews,
            std::optional<std::uint64_t> scope = std::nullopt) {
  return Grant{std::move(context), std::move(windows), std::move(webviews), scope};
}

Context remote(const char* pattern) { return Context{Context::Kind::Remote, pattern}; }

TEST(Admit, DeniedRemoteGrantsWebViewPatternsAndFacilityScopes) {
  PermissionTable t;
  t.scopes[1].allow = {json{{"url", "https://a.example.org/*"}}};
  t.scopes[2].allow = {json{{"url", "https://b.example.org/*"}}};
  t.scopes[2].deny = {json{{"url", "https://b.example.org/private/*"}}};
  t.facility_scopes["x"].allow = {json{{"url", "https://c.example.org/*"}}};
  t.allowed = {
      {"plugin:x|go",
       {grant(remote("https://app.pellora.com/*"), {"main"}, {}, 2),
        grant(Context{}, {"main"}, {}, 1), grant(Context{}, {}, {"panel-*"}, 2)}},
      {"plugin:x|denied", {grant(Context{}, {"*"}, {}), grant(remote("https://*"), {"*"}, {})}},
      {"own_thing", {grant(remote("https://app.pellora.com/*"), {"main"}, {})}},
  };
  t.denied = {{"plugin:x|denied", {grant(remote("https://app.pellora.com/*"), {}, {})}}};

  // Local caller in "main": only the local grant matches (scope 1), then the facility's scope.
  auto local = admit(t, "plugin:x|go", site(LOCAL_PAGE, "main", "main"));
  ASSERT_TRUE(local.ok()) << local.error();
  EXPECT_EQ(local->scope.allow, (std::vector<json>{json{{"url", "https://a.example.org/*"}},
                                                   json{{"url", "https://c.example.org/*"}}}));
  EXPECT_TRUE(local->scope.deny.empty());

  // A web-view pattern admits the call even when the window pattern does not match.
  auto panel = admit(t, "plugin:x|go", site(LOCAL_PAGE, "tools", "panel-3"));
  ASSERT_TRUE(panel.ok());
  EXPECT_EQ(panel->scope.deny,
            (std::vector<json>{json{{"url", "https://b.example.org/private/*"}}}));

  // A remote grant's URL pattern decides for remote pages.
  auto app = admit(t, "plugin:x|go", site(APP_PAGE, "main", "main"));
  ASSERT_TRUE(app.ok());
  EXPECT_EQ(app->scope.allow.front(), json({{"url", "https://b.example.org/*"}}));
  EXPECT_EQ(admit(t, "plugin:x|go", site("https://evil.example.net/", "main", "main")).error(),
            refused("plugin:x|go"));

  // Denied wins over allowed, for the origin its context names, whatever the window.
  EXPECT_EQ(admit(t, "plugin:x|denied", site(APP_PAGE, "main", "main")).error(),
            refused("plugin:x|denied"));
  EXPECT_TRUE(admit(t, "plugin:x|denied", site("https://other.example.org/", "w", "w")).ok());
  EXPECT_TRUE(admit(t, "plugin:x|denied", site(LOCAL_PAGE, "w", "w")).ok());

  // An own command from a remote page needs a grant; one that names it admits it.
  auto own = admit(t, "own_thing", site(APP_PAGE, "main", "main"));
  ASSERT_TRUE(own.ok());
  EXPECT_EQ(own->route, Admission::Route::OwnCommand);
  EXPECT_EQ(admit(t, "own_thing", site(APP_PAGE, "signin-0", "signin-0")).error(),
            refused("own_thing"));

  // A table that governs own commands makes local content need a grant too.
  t.governs_own_commands = true;
  EXPECT_EQ(admit(t, "qel_update_status", site(LOCAL_PAGE, "main", "main")).error(),
            refused("qel_update_status"));
}

}  // namespace
}  // namespace pellora::platform::acl
