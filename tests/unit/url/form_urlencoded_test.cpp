// application/x-www-form-urlencoded: what the shell writes when it rewrites a query.
#include <gtest/gtest.h>

#include "url/form_urlencoded.h"

namespace pellora::url {
namespace {

TEST(FormUrlencoded, SerialisesWithPlusAndTheUrlencodedSet) {
  const FormPairs pairs = {{"q", "a b"},
                           {"redirect_uri", "https://app.pellora.com/auth/callback?x=1&y=2"},
                           {"keep", "AZaz09*-._"},
                           {"escape", "!'()~+=&%/:;@,$#?[]"},
                           {"unicode", "\xC3\xA9\xE2\x82\xAC"},
                           {"", ""}};
  EXPECT_EQ(serialize_form_urlencoded(pairs),
            "q=a+b&redirect_uri=https%3A%2F%2Fapp.pellora.com%2Fauth%2Fcallback%3Fx%3D1%26y%3D2"
            "&keep=AZaz09*-._&escape=%21%27%28%29%7E%2B%3D%26%25%2F%3A%3B%40%2C%24%23%3F%5B%5D"
            "&unicode=%C3%A9%E2%82%AC&=");
}

TEST(FormUrlencoded, EveryByteOutsideTheKeptSetIsEncoded) {
  for (int b = 1; b < 256; ++b) {
    const char c = static_cast<char>(b);
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '*' || c == '-' || c == '.' || c == '_';
    const std::string out = serialize_form_urlencoded({{std::string(1, c), ""}});
    if (kept) {
      EXPECT_EQ(out, std::string(1, c) + "=") << b;
    } else if (c == ' ') {
      EXPECT_EQ(out, "+=");
    } else {
      EXPECT_EQ(out.front(), '%') << b;
    }
  }
}

TEST(FormUrlencoded, RoundTripsKeptPairs) {
  const FormPairs pairs = {
      {"code", "4/0AX4XfWh+z=="},   {"state", "a b&c=d"}, {"empty", ""}, {"dup", "1"}, {"dup", "2"},
      {"emoji", "\xF0\x9F\x98\x80"}};
  EXPECT_EQ(parse_form_urlencoded(serialize_form_urlencoded(pairs)), pairs);
}

TEST(FormUrlencoded, ParsesByTheStandard) {
  const FormPairs expected = {{"a", "b c"},   {"d", ""}, {"e", "=f"},
                              {"g h", "%zz"}, {"", "x"}, {"\xEF\xBF\xBD", "1"}};
  EXPECT_EQ(parse_form_urlencoded("a=b+c&&d&e==f&g%20h=%zz&=x&%FF=1&"), expected);
  EXPECT_TRUE(parse_form_urlencoded("").empty());
}

}  // namespace
}  // namespace pellora::url
