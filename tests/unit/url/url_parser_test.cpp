// The parser against the web-platform-tests URL data, plus the error texts callers report.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "url/form_urlencoded.h"
#include "url/url.h"

namespace pellora::url {
namespace {

nlohmann::json load_fixture(const std::string& name) {
  std::ifstream in(std::string(PELLORA_SOURCE_DIR) + "/tests/fixtures/wpt/" + name);
  return nlohmann::json::parse(in);
}

// Every case of urltestdata.json in one pass, so a failure report lists each input that differs.
TEST(UrlParser, ConformsToEveryWebPlatformCase) {
  const nlohmann::json data = load_fixture("urltestdata.json");
  int cases = 0;
  for (const auto& item : data) {
    if (!item.is_object()) continue;  // comments between the cases
    ++cases;
    const std::string input = item.at("input").get<std::string>();
    Result<Url> parsed = fail("unset");
    if (item.at("base").is_null()) {
      parsed = parse(input);
    } else {
      parsed = parse(input, item.at("base").get<std::string>());
    }
    const std::string label =
        "input <" + input + "> base <" +
        (item.at("base").is_null() ? "null" : item.at("base").get<std::string>()) + ">";
    if (item.value("failure", false)) {
      EXPECT_FALSE(parsed.ok()) << label << " parsed as " << parsed->href();
      continue;
    }
    if (!parsed.ok()) {
      ADD_FAILURE() << label << " failed: " << parsed.error();
      continue;
    }
    const Url& url = *parsed;
    EXPECT_EQ(url.href(), item.at("href")) << label;
    EXPECT_EQ(url.protocol(), item.at("protocol")) << label;
    EXPECT_EQ(url.username(), item.at("username")) << label;
    EXPECT_EQ(url.password(), item.at("password")) << label;
    EXPECT_EQ(url.host(), item.at("host")) << label;
    EXPECT_EQ(url.hostname(), item.at("hostname")) << label;
    EXPECT_EQ(url.port(), item.at("port")) << label;
    EXPECT_EQ(url.pathname(), item.at("pathname")) << label;
    EXPECT_EQ(url.search(), item.at("search")) << label;
    EXPECT_EQ(url.hash(), item.at("hash")) << label;
    if (item.contains("origin")) {
      EXPECT_EQ(url.origin(), item.at("origin")) << label;
    }
    if (item.contains("searchParams")) {
      // The query read and written back as form data, as the web's search parameters do.
      EXPECT_EQ(serialize_form_urlencoded(parse_form_urlencoded(url.query().value_or(""))),
                item.at("searchParams"))
          << label;
    }
    // The serialisation reads back as the same URL.
    auto again = parse(url.href());
    ASSERT_TRUE(again.ok()) << label;
    EXPECT_EQ(again->href(), url.href()) << label;
  }
  EXPECT_EQ(cases, 891);
}

TEST(UrlParser, FailuresDescribeTheFault) {
  struct Case {
    const char* input;
    const char* error;
  };
  const Case cases[] = {
      {"/relative/path", "Invalid URL: relative URL without a base"},
      {"https://example.com:99999/", "Invalid URL: invalid port"},
      {"https://example.com:8o/", "Invalid URL: invalid port"},
      {"https://exa mple.com/", "Invalid URL: invalid host (forbidden code point)"},
      {"https://[::1/", "Invalid URL: invalid host (malformed IPv6 address)"},
      {"https://1.2.3.256/", "Invalid URL: invalid host (malformed IPv4 address)"},
      {"https:///", "Invalid URL: missing host"},
      {"https://user@/", "Invalid URL: credentials without a host"},
      {"https://a\xE2\x80\x8D"
       "b.com/",
       "Invalid URL: invalid host (IDNA processing failed)"},
  };
  for (const Case& c : cases) {
    auto parsed = parse(c.input);
    ASSERT_FALSE(parsed.ok()) << c.input;
    EXPECT_EQ(parsed.error(), c.error) << c.input;
  }
}

// The parser reads long runs 16 bytes at a time; a byte that needs a closer look must be found
// wherever it falls in a block, the last (overlapping) block included. Each case puts it after a
// run of every length from 0 to 40.
TEST(UrlParser, BytesThatNeedALookAreFoundAtEveryOffset) {
  struct Case {
    const char* what;
    std::string (*input)(const std::string& run);
    std::string (*href)(const std::string& run);  // "" when the parse must fail
  };
  const Case cases[] = {
      {"upper case host",
       [](const std::string& r) {
         return "HTTP://" + std::string(r.size(), 'K') + ".Example.COM/";
       },
       [](const std::string& r) { return "http://" + r + ".example.com/"; }},
      {"forbidden host byte", [](const std::string& r) { return "http://" + r + "<b.com/"; },
       [](const std::string&) { return std::string(); }},
      {"percent-encoded host byte", [](const std::string& r) { return "http://" + r + "%41.com/"; },
       [](const std::string& r) { return "http://" + r + "a.com/"; }},
      {"non-ASCII host", [](const std::string& r) { return "http://" + r + ".\xC3\xA9/"; },
       [](const std::string& r) { return "http://" + r + ".xn--9ca/"; }},
      {"credentials", [](const std::string& r) { return "http://" + r + ":p w@h/"; },
       [](const std::string& r) { return "http://" + r + ":p%20w@h/"; }},
      {"port", [](const std::string& r) { return "http://" + r + "h:8080/"; },
       [](const std::string& r) { return "http://" + r + "h:8080/"; }},
      {"dot segments", [](const std::string& r) { return "http://h/" + r + "/./q/../r s?x"; },
       [](const std::string& r) { return "http://h/" + r + "/r%20s?x"; }},
      {"backslash", [](const std::string& r) { return "http://h/" + r + "\\%2e\\z"; },
       [](const std::string& r) { return "http://h/" + r + "/z"; }},
      {"query", [](const std::string& r) { return "http://h/?" + r + " '#f"; },
       [](const std::string& r) { return "http://h/?" + r + "%20%27#f"; }},
      {"fragment", [](const std::string& r) { return "http://h/#" + r + " `"; },
       [](const std::string& r) { return "http://h/#" + r + "%20%60"; }},
      {"opaque path", [](const std::string& r) { return "mailto:" + r + " x\x01 ?q"; },
       [](const std::string& r) { return "mailto:" + r + " x%01%20?q"; }},
      {"tab", [](const std::string& r) { return "http://h/" + r + "\ty"; },
       [](const std::string& r) { return "http://h/" + r + "y"; }},
  };
  for (std::size_t length = 0; length <= 40; ++length) {
    const std::string run(length, 'k');
    for (const Case& c : cases) {
      const std::string input = c.input(run);
      const std::string href = c.href(run);
      auto parsed = parse(input);
      if (href.empty()) {
        EXPECT_FALSE(parsed.ok()) << c.what << ": " << input;
      } else {
        ASSERT_TRUE(parsed.ok()) << c.what << ": " << input << ": " << parsed.error();
        EXPECT_EQ(parsed->href(), href) << c.what << ": " << input;
      }
    }
  }
}

TEST(UrlParser, RelativeAgainstOpaqueBaseFails) {
  auto base = parse("mailto:someone@example.com");
  ASSERT_TRUE(base.ok());
  auto relative = parse("other", &*base);
  ASSERT_FALSE(relative.ok());
  EXPECT_EQ(relative.error(), "Invalid URL: relative URL against a base with an opaque path");
  auto fragment = parse("#top", &*base);
  ASSERT_TRUE(fragment.ok());
  EXPECT_EQ(fragment->href(), "mailto:someone@example.com#top");
}

TEST(UrlParser, InvalidUtf8BecomesReplacementCharacter) {
  auto parsed = parse("https://example.com/\xFF?\xC3");
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(parsed->href(), "https://example.com/%EF%BF%BD?%EF%BF%BD");
}

TEST(UrlParser, PartsTheShellComparesAreNormalised) {
  auto parsed = parse("  HTTPS://App.Pellora.COM:443/a/../b?x=1#frag\n");
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(parsed->scheme(), "https");
  EXPECT_EQ(parsed->host_serialized(), "app.pellora.com");
  EXPECT_EQ(parsed->port_number(), std::nullopt);
  EXPECT_EQ(parsed->pathname(), "/b");
  EXPECT_EQ(parsed->query(), "x=1");
  EXPECT_EQ(parsed->fragment(), "frag");
  EXPECT_EQ(parsed->origin(), "https://app.pellora.com");
}

}  // namespace
}  // namespace pellora::url
