#include "shell/first_run.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/os_word.h"
#include "test_urls.h"

namespace pellora::shell {
namespace {

using nlohmann::ordered_json;
using policy_test::APP;
using policy_test::U;

platform::ShellConfig config_with_first_run(const ordered_json& setting) {
  platform::ShellConfig config;
  config.plugins["desktop-web"] = ordered_json::object({{"firstRun", setting}});
  return config;
}

TEST(FirstRunUrl, AppendsTheSystemAsCampaignMediumLast) {
  const std::string os(platform::OS_WORD);
  struct Case {
    const char* setting;
    std::string expected;
  };
  const Case cases[] = {
      {"https://pellora.com/launch?utm_source=desktop&utm_campaign=orvane-desktop",
       "https://pellora.com/launch?utm_source=desktop&utm_campaign=orvane-desktop&utm_medium=" +
           os},
      {"https://pellora.com/launch", "https://pellora.com/launch?utm_medium=" + os},
      {"https://pellora.com/launch?", "https://pellora.com/launch?utm_medium=" + os},
      // Every utm_medium pair goes, whatever its value or encoding; the others keep their order.
      {"https://pellora.com/launch?utm_medium=email&a=1&utm_medium=x&b=2#intro",
       "https://pellora.com/launch?a=1&b=2&utm_medium=" + os + "#intro"},
      {"https://www.pellora.com/?utm%5Fmedium=cpc&utm_source=desktop",
       "https://www.pellora.com/?utm_source=desktop&utm_medium=" + os},
      {"https://pellora.com/?UTM_MEDIUM=kept",
       "https://pellora.com/?UTM_MEDIUM=kept&utm_medium=" + os},
      // Kept pairs come back in the serialised form.
      {"https://pellora.com/launch?q=a%20b+c&x=%7E*-._!&y=%C3%A9",
       "https://pellora.com/launch?q=a+b+c&x=%7E*-._%21&y=%C3%A9&utm_medium=" + os},
      // The application host itself is inside too.
      {"https://app.pellora.com/welcome", "https://app.pellora.com/welcome?utm_medium=" + os},
  };
  for (const Case& c : cases) {
    const std::optional<url::Url> result = first_run_url(config_with_first_run(c.setting), APP());
    ASSERT_TRUE(result.has_value()) << c.setting;
    EXPECT_EQ(result->href(), c.expected) << c.setting;
  }
}

TEST(FirstRunUrl, NoneForMissingMalformedInsecureOrForeignSettings) {
  for (const char* setting :
       {"http://pellora.com/launch", "https://evil.test/launch", "https://pellora.com.evil.test/",
        "https://docs.pellora.com/launch", "/launch", "pellora.com/launch", "not a url", "",
        "pellora://localhost/index.html", "about:blank"}) {
    EXPECT_FALSE(first_run_url(config_with_first_run(setting), APP()).has_value()) << setting;
  }
  EXPECT_FALSE(first_run_url(config_with_first_run(42), APP()).has_value());
  EXPECT_FALSE(first_run_url(config_with_first_run(nullptr), APP()).has_value());
  EXPECT_FALSE(
      first_run_url(config_with_first_run(ordered_json::array({"https://pellora.com/"})), APP())
          .has_value());

  platform::ShellConfig no_section;
  EXPECT_FALSE(first_run_url(no_section, APP()).has_value());
  platform::ShellConfig no_member;
  no_member.plugins["desktop-web"] = ordered_json::object({{"other", "https://pellora.com/"}});
  EXPECT_FALSE(first_run_url(no_member, APP()).has_value());
  platform::ShellConfig not_object;
  not_object.plugins["desktop-web"] = "https://pellora.com/";
  EXPECT_FALSE(first_run_url(not_object, APP()).has_value());
  // Sibling hosts only exist for an application host that starts with "app.".
  EXPECT_FALSE(first_run_url(config_with_first_run("https://pellora.com/launch"),
                             U("https://crm.pellora.com/"))
                   .has_value());
}

TEST(FirstRunPlan, MarkerAndWindowStateFile) {
  struct Case {
    bool marker, window_state;
    bool show, write;
  };
  const Case cases[] = {
      {false, false, true, true},  // the very first start
      {false, true, false, true},  // an earlier shell ran without writing the marker
      {true, false, false, false},
      {true, true, false, false},
  };
  for (const Case& c : cases) {
    const FirstRunPlan plan = first_run_plan(c.marker, c.window_state);
    EXPECT_EQ(plan.show_first_run_page, c.show) << c.marker << c.window_state;
    EXPECT_EQ(plan.write_marker, c.write) << c.marker << c.window_state;
  }
}

}  // namespace
}  // namespace pellora::shell
