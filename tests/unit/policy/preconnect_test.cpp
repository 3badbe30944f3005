#include "shell/preconnect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/context.h"
#include "test_urls.h"

namespace pellora::shell {
namespace {

using platform::acl::PermissionTable;
using policy_test::U;

PermissionTable table_of(const std::vector<std::vector<nlohmann::json>>& scopes) {
  PermissionTable table;
  std::uint64_t n = 1;
  for (const auto& allow : scopes) table.scopes[n++].allow = allow;
  return table;
}

nlohmann::json entry(const std::string& pattern) { return {{"url", pattern}}; }

TEST(BackendHosts, AreTheEditionsSupabaseProjectsInTableOrder) {
  EXPECT_EQ(backend_hosts(build_permission_table()),
            (std::vector<std::string>{"qzkvmfbnxrtplwhcdyoe.supabase.co",
                                      "hbnrtyuqweopaslkdjfg.supabase.co"}));
}

TEST(BackendHosts, TakeOnlyPlainHttpsPatternsOfProjectHostsEachOnce) {
  const PermissionTable table = table_of({
      {entry("https://app.example.com/*"), entry("https://one.supabase.co/*"),
       entry("https://one.supabase.co/*")},
      {entry("https://one.supabase.co/*"), entry("http://plain.supabase.co/*"),
       entry("https://*.supabase.co/*"), entry("https://.supabase.co/*"),
       entry("https://supabase.co/*"), entry("https://port.supabase.co:8443/*"),
       entry("https://path.supabase.co/rest/*"), entry("https://user@at.supabase.co/*"),
       entry("https://UPPER.supabase.co/*"), entry("https://two.supabase.co/*"),
       nlohmann::json{{"url", 7}}, nlohmann::json("https://bare.supabase.co/*"),
       nlohmann::json{{"path", "https://other.supabase.co/*"}}},
  });
  EXPECT_EQ(backend_hosts(table),
            (std::vector<std::string>{"one.supabase.co", "two.supabase.co"}));
  EXPECT_TRUE(backend_hosts(PermissionTable{}).empty());
}

TEST(PreconnectScript, NamesTheAppOriginAndEachBackendOrigin) {
  const std::string script =
      preconnect_script(U("https://APP.example.com:8443/crm?x=1"), {"one.supabase.co", "two.supabase.co"});
  EXPECT_NE(script.find(R"(location.origin !== "https://app.example.com:8443")"), std::string::npos)
      << script;
  EXPECT_NE(script.find(R"(["https://one.supabase.co","https://two.supabase.co"].forEach)"),
            std::string::npos)
      << script;
  EXPECT_NE(script.find(R"(link.rel = "preconnect";)"), std::string::npos) << script;
  EXPECT_EQ(script.find('%'), std::string::npos) << script;
  EXPECT_EQ(preconnect_script(U("https://app.example.com/"), {}), "");
}

}  // namespace
}  // namespace pellora::shell
