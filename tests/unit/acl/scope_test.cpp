#include "platform/acl/scope.h"

#include <gtest/gtest.h>

#include "url/url.h"

namespace pellora::platform::acl {
namespace {

using nlohmann::json;

bool admits(const ResolvedScope& scope, const char* address) {
  auto parsed = url::parse(address);
  EXPECT_TRUE(parsed.ok()) << address;
  return parsed.ok() && scope_admits(scope, *parsed);
}

TEST(ScopeAdmits, AllowEntriesAndDenyEntries) {
  ResolvedScope scope;
  scope.allow = {json{{"url", "https://app.pellora.com/*"}}, json{{"url", "mailto:*"}}};
  EXPECT_TRUE(admits(scope, "https://app.pellora.com/"));
  EXPECT_TRUE(admits(scope, "https://app.pellora.com/api/v1?q=1#x"));
  EXPECT_TRUE(admits(scope, "mailto:someone@example.org"));
  EXPECT_FALSE(admits(scope, "http://app.pellora.com/"));
  EXPECT_FALSE(admits(scope, "https://evil.app.pellora.com/"));
  EXPECT_FALSE(admits(scope, "https://app.pellora.com.evil.test/"));
  EXPECT_FALSE(admits(scope, "tel:+4912345"));

  // Deny is stronger than allow.
  scope.deny = {json{{"url", "https://app.pellora.com/admin/*"}}};
  EXPECT_FALSE(admits(scope, "https://app.pellora.com/admin/users"));
  EXPECT_TRUE(admits(scope, "https://app.pellora.com/deals"));
}

TEST(ScopeAdmits, EmptyOrUnreadableEntriesAdmitNothing) {
  EXPECT_FALSE(admits(ResolvedScope{}, "https://app.pellora.com/"));

  ResolvedScope unreadable_allow;
  unreadable_allow.allow = {json("https://app.pellora.com/*"), json{{"path", "/x"}},
                            json{{"url", 7}}};
  EXPECT_FALSE(admits(unreadable_allow, "https://app.pellora.com/"));

  // A deny entry that cannot be read keeps everything out.
  ResolvedScope unreadable_deny;
  unreadable_deny.allow = {json{{"url", "https://*"}}};
  unreadable_deny.deny = {json{{"nope", true}}};
  EXPECT_FALSE(admits(unreadable_deny, "https://app.pellora.com/"));
}

}  // namespace
}  // namespace pellora::platform::acl
