#include "platform/updater/semver.h"

#include <gtest/gtest.h>

namespace pellora::platform::updater {
namespace {

TEST(SemVer, AcceptsTheGrammarAndKeepsItsParts) {
  auto v = parse_semver("1.0.0-alpha.1+build.007");
  ASSERT_TRUE(v.ok()) << v.error();
  EXPECT_EQ(v->major, "1");
  EXPECT_EQ(v->minor, "0");
  EXPECT_EQ(v->patch, "0");
  EXPECT_EQ(v->pre_release, (std::vector<std::string>{"alpha", "1"}));
  EXPECT_EQ(v->build, (std::vector<std::string>{"build", "007"}));  // leading zeros allowed here
  EXPECT_EQ(v->text, "1.0.0-alpha.1+build.007");
}

TEST(SemVer, RefusesWhatIsNotAVersion) {
  for (const char* text : {"", "v1.2.3", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.03", "1.2.3-",
                           "1.2.3-01", "1.2.3-a..b", "1.2.3+", "1.2.3+a..b", "1.2.3-a_b", " 1.2.3",
                           "1.2.3 ", "1.-2.3", "1.2.3-alpha+b+c", "a.b.c"}) {
    auto v = parse_semver(text);
    EXPECT_FALSE(v.ok()) << "'" << text << "' was accepted";
    if (!v.ok()) {
      EXPECT_NE(v.error().find(text), std::string::npos) << v.error();
    }
  }
}

// The ordering example of the SemVer 2.0.0 text, plus numbers too long for any integer type.
TEST(SemVer, PrecedenceFollowsTheStandardOrder) {
  const char* ascending[] = {"0.9.99",
                             "1.0.0-alpha",
                             "1.0.0-alpha.1",
                             "1.0.0-alpha.beta",
                             "1.0.0-beta",
                             "1.0.0-beta.2",
                             "1.0.0-beta.11",
                             "1.0.0-rc.1",
                             "1.0.0",
                             "1.0.1",
                             "1.0.10",
                             "1.9.0",
                             "1.10.0",
                             "2.0.0",
                             "18446744073709551615.0.0",
                             "18446744073709551616.0.0",
                             "99999999999999999999999999999.0.0"};
  for (std::size_t i = 0; i < std::size(ascending); ++i) {
    for (std::size_t j = 0; j < std::size(ascending); ++j) {
      auto a = parse_semver(ascending[i]);
      auto b = parse_semver(ascending[j]);
      ASSERT_TRUE(a.ok() && b.ok());
      int c = compare_semver(*a, *b);
      int want = i < j ? -1 : (i > j ? 1 : 0);
      EXPECT_EQ(c, want) << ascending[i] << " vs " << ascending[j];
    }
  }
}

TEST(SemVer, BuildMetadataDoesNotTakePart) {
  auto a = parse_semver("1.0.1+linux.5");
  auto b = parse_semver("1.0.1+zzz");
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(compare_semver(*a, *b), 0);
}

}  // namespace
}  // namespace pellora::platform::updater
