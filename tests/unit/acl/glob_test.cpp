#include "platform/acl/glob.h"

#include <gtest/gtest.h>

namespace pellora::platform::acl {
namespace {

struct GlobCase {
  const char* pattern;
  const char* label;
  bool matches;
};

TEST(GlobMatches, LabelsAgainstPatterns) {
  const GlobCase cases[] = {
      // Without wildcards only the identical label matches, byte for byte.
      {"main", "main", true},
      {"main", "Main", false},
      {"main", "MAIN", false},
      {"main", "main ", false},
      {"main", "mai", false},
      {"main", "mainx", false},
      {"main", "", false},
      {"", "", true},
      {"", "main", false},
      // "*" takes any run, also none.
      {"*", "", true},
      {"*", "signin-7", true},
      {"signin-*", "signin-", true},
      {"signin-*", "signin-12", true},
      {"signin-*", "Signin-12", false},
      {"*-main", "x-main", true},
      {"*-main", "x-mainx", false},
      {"a*b*c", "aXbYc", true},
      {"a*b*c", "aXbYcZ", false},
      {"a*b*c", "abbbc", true},
      {"**", "anything", true},
      // "?" takes exactly one.
      {"signin-?", "signin-3", true},
      {"signin-?", "signin-33", false},
      {"signin-?", "signin-", false},
      // Sets and ranges, negated sets.
      {"signin-[0-9]", "signin-4", true},
      {"signin-[0-9]", "signin-x", false},
      {"signin-[!0-9]", "signin-x", true},
      {"signin-[!0-9]", "signin-4", false},
      {"[mM]ain", "Main", true},
      {"[]]x", "]x", true},
      // An unclosed "[" is a plain character.
      {"[main", "[main", true},
      {"[main", "main", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(glob_matches(c.pattern, c.label), c.matches)
        << "pattern \"" << c.pattern << "\" label \"" << c.label << "\"";
  }
}

TEST(GlobMatches, ManyStarsOnALongLabelFinishQuickly) {
  std::string label(20000, 'a');
  EXPECT_FALSE(glob_matches("*a*a*a*a*a*a*a*a*b", label));
  EXPECT_TRUE(glob_matches("*a*a*a*a*a*a*a*a*", label));
}

}  // namespace
}  // namespace pellora::platform::acl
