// URL Pattern against the web-platform-tests data (every case inside the supported subset), and
// the scope patterns the permission table uses.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "url/url_pattern.h"

namespace pellora::url {
namespace {

using nlohmann::json;

const char* const COMPONENTS[] = {"protocol", "username", "password", "hostname",
                                  "port",     "pathname", "search",   "hash"};

UrlPatternInit init_from_json(const json& j) {
  UrlPatternInit init;
  auto get = [&](const char* key, std::optional<std::string>& field) {
    if (j.contains(key)) field = j.at(key).get<std::string>();
  };
  get("protocol", init.protocol);
  get("username", init.username);
  get("password", init.password);
  get("hostname", init.hostname);
  get("port", init.port);
  get("pathname", init.pathname);
  get("search", init.search);
  get("hash", init.hash);
  get("baseURL", init.base_url);
  return init;
}

std::string pattern_component(const UrlPattern& p, const std::string& name) {
  if (name == "protocol") return p.protocol();
  if (name == "username") return p.username();
  if (name == "password") return p.password();
  if (name == "hostname") return p.hostname();
  if (name == "port") return p.port();
  if (name == "pathname") return p.pathname();
  if (name == "search") return p.search();
  return p.hash();
}

const UrlPatternComponentResult& result_component(const UrlPatternResult& r,
                                                  const std::string& name) {
  if (name == "protocol") return r.protocol;
  if (name == "username") return r.username;
  if (name == "password") return r.password;
  if (name == "hostname") return r.hostname;
  if (name == "port") return r.port;
  if (name == "pathname") return r.pathname;
  if (name == "search") return r.search;
  return r.hash;
}

// A URL's component as the web's URL getters give it, without the separators.
std::string base_component(const Url& url, const std::string& name) {
  if (name == "protocol") return url.scheme();
  if (name == "hostname") return url.hostname();
  if (name == "port") return url.port();
  if (name == "pathname") return url.pathname();
  if (name == "search") return url.query().value_or("");
  if (name == "hash") return url.fragment().value_or("");
  return "";
}

// The pattern string a case expects for a component it does not list: the harness of the data
// derives it from the constructor arguments.
std::string derived_expectation(const json& entry, const std::string& component) {
  static const std::map<std::string, std::vector<std::string>> EARLIER = {
      {"protocol", {}},
      {"hostname", {"protocol"}},
      {"port", {"protocol", "hostname"}},
      {"username", {}},
      {"password", {}},
      {"pathname", {"protocol", "hostname", "port"}},
      {"search", {"protocol", "hostname", "port", "pathname"}},
      {"hash", {"protocol", "hostname", "port", "pathname", "search"}},
  };
  const json& args = entry.at("pattern");
  std::optional<Url> base;
  if (!args.empty() && args[0].is_object() && args[0].contains("baseURL")) {
    base = *parse(args[0].at("baseURL").get<std::string>());
  } else if (args.size() > 1 && args[1].is_string()) {
    base = *parse(args[1].get<std::string>());
  }
  if (entry.contains("exactly_empty_components")) {
    for (const auto& c : entry.at("exactly_empty_components")) {
      if (c == component) return "";
    }
  }
  if (!args.empty() && args[0].is_object() && args[0].contains(component) &&
      !args[0].at(component).get<std::string>().empty()) {
    return args[0].at(component).get<std::string>();
  }
  if (!args.empty() && args[0].is_object()) {
    for (const std::string& earlier : EARLIER.at(component)) {
      if (args[0].contains(earlier)) return "*";
    }
  }
  if (base && component != "username" && component != "password") {
    return base_component(*base, component);
  }
  return "*";
}

// The data holds lone UTF-16 surrogates ("\uD83D"), which a URL API receives as U+FFFD (its
// strings are scalar values); JSON readers for UTF-8 refuse them, so they are replaced first.
std::string replace_lone_surrogates(const std::string& text) {
  auto code_unit_at = [&](std::size_t i) -> int {
    if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return -1;
    return std::stoi(text.substr(i + 2, 4), nullptr, 16);
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out.push_back(text[i]);
      continue;
    }
    const int unit = code_unit_at(i);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      const int low = code_unit_at(i + 6);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        out.append(text, i, 12);
        i += 11;
      } else {
        out += "\\uFFFD";
        i += 5;
      }
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      out += "\\uFFFD";
      i += 5;
    } else {
      out.append(text, i, 2);
      ++i;
    }
  }
  return out;
}

bool is_subset_error(const std::string& error) {
  return error.find("are not supported") != std::string::npos;
}

TEST(UrlPattern, ConformsToEveryWebPlatformCaseInTheSubset) {
  std::ifstream in(std::string(PELLORA_SOURCE_DIR) + "/tests/fixtures/wpt/urlpatterntestdata.json");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const json data = json::parse(replace_lone_surrogates(text));
  std::map<std::string, int> skipped;
  int checked = 0;
  for (const json& entry : data) {
    const std::string label = entry.dump();
    const json& args = entry.at("pattern");
    const bool expect_error = entry.contains("expected_obj") && entry.at("expected_obj") == "error";

    // The constructor forms this API offers: (string), (string, base), (dictionary), ().
    std::optional<Result<UrlPattern>> constructed;
    if (args.empty()) {
      constructed = UrlPattern::from_init({});
    } else if (args.size() == 1 && args[0].is_string()) {
      constructed = UrlPattern::from_string(args[0].get<std::string>());
    } else if (args.size() == 1 && args[0].is_object()) {
      constructed = UrlPattern::from_init(init_from_json(args[0]));
    } else if (args.size() == 2 && args[0].is_string() && args[1].is_string()) {
      constructed = UrlPattern::from_string(args[0].get<std::string>(), args[1].get<std::string>());
    } else if (args.back().is_object() && args.back().contains("ignoreCase")) {
      ++skipped["the ignoreCase option"];
      continue;
    } else {
      // A dictionary with a separate base URL, or options in another position: the standard
      // refuses these calls, and this API has no such call.
      ++skipped["constructor argument forms this API does not offer"];
      continue;
    }

    if (expect_error) {
      EXPECT_FALSE(constructed->ok()) << label;
      ++checked;
      continue;
    }
    if (!constructed->ok()) {
      if (is_subset_error(constructed->error())) {
        ++skipped[constructed->error()];
      } else {
        ADD_FAILURE() << label << " failed to construct: " << constructed->error();
      }
      continue;
    }
    const UrlPattern& pattern = constructed->value();
    ++checked;

    const json expected_obj = entry.value("expected_obj", json::object());
    for (const std::string component : COMPONENTS) {
      const std::string expected = expected_obj.contains(component)
                                       ? expected_obj.at(component).get<std::string>()
                                       : derived_expectation(entry, component);
      EXPECT_EQ(pattern_component(pattern, component), expected) << component << " of " << label;
    }

    if (!entry.contains("inputs")) continue;
    const json& inputs = entry.at("inputs");
    std::optional<UrlPatternResult> result;
    if (inputs.empty()) {
      result = pattern.exec(UrlPatternInit{});
    } else if (inputs.size() == 1 && inputs[0].is_object()) {
      result = pattern.exec(init_from_json(inputs[0]));
      EXPECT_EQ(pattern.test(init_from_json(inputs[0])), result.has_value()) << label;
    } else if (inputs.size() == 1) {
      result = pattern.exec(inputs[0].get<std::string>());
      EXPECT_EQ(pattern.test(inputs[0].get<std::string>()), result.has_value()) << label;
    } else if (inputs.size() == 2 && inputs[0].is_string()) {
      result = pattern.exec(inputs[0].get<std::string>(), inputs[1].get<std::string>());
    } else {
      // A dictionary input with a separate base URL: refused by the standard, absent here.
      ASSERT_EQ(entry.at("expected_match"), "error") << label;
      continue;
    }

    const json& expected_match = entry.at("expected_match");
    if (expected_match.is_null()) {
      EXPECT_FALSE(result.has_value()) << label;
      continue;
    }
    if (!result) {
      ADD_FAILURE() << label << " did not match";
      continue;
    }
    for (const std::string component : COMPONENTS) {
      json expected = expected_match.contains(component) ? expected_match.at(component) : json();
      if (expected.is_null()) {
        // Components the case leaves out matched "" against the default wildcard, unless the
        // case lists them as empty patterns.
        expected = {{"input", ""}, {"groups", json::object()}};
        bool exactly_empty = false;
        for (const auto& c : entry.value("exactly_empty_components", json::array())) {
          exactly_empty = exactly_empty || c == component;
        }
        if (!exactly_empty) expected["groups"]["0"] = "";
      }
      const UrlPatternComponentResult& actual = result_component(*result, component);
      EXPECT_EQ(actual.input, expected.at("input").get<std::string>())
          << component << " of " << label;
      std::map<std::string, std::optional<std::string>> groups;
      for (const auto& [name, value] : expected.at("groups").items()) {
        groups[name] =
            value.is_null() ? std::nullopt : std::optional<std::string>(value.get<std::string>());
      }
      EXPECT_EQ(actual.groups, groups) << component << " groups of " << label;
    }
  }
  int total_skipped = 0;
  std::cout << "URL pattern cases checked: " << checked << "\n";
  for (const auto& [reason, count] : skipped) {
    std::cout << "skipped " << count << " outside the subset: " << reason << "\n";
    total_skipped += count;
  }
  std::cout << "skipped in all: " << total_skipped << " of " << data.size() << "\n";
  EXPECT_EQ(checked + total_skipped, static_cast<int>(data.size()));
}

}  // namespace
}  // namespace pellora::url

namespace pellora::url {
namespace {

// The scope patterns of the permission table, read exactly as the standard reads them.
TEST(UrlPattern, ScopePatternsOfThePermissionTable) {
  struct Case {
    const char* pattern;
    const char* url;
    bool matches;
  };
  const Case cases[] = {
      {"https://app.pellora.com/*", "https://app.pellora.com/", true},
      {"https://app.pellora.com/*", "https://app.pellora.com/deals/42?tab=notes#top", true},
      {"https://app.pellora.com/*", "https://APP.Pellora.com:443/x", true},
      {"https://app.pellora.com/*", "http://app.pellora.com/", false},
      {"https://app.pellora.com/*", "https://app.pellora.com:8443/", false},
      {"https://app.pellora.com/*", "https://evil.app.pellora.com/", false},
      {"https://app.pellora.com/*", "https://app.pellora.com.evil.com/", false},
      {"https://app.pellora.com/*", "https://user@app.pellora.com/", true},
      {"https://abcdefghijklmnop.supabase.co/*",
       "https://abcdefghijklmnop.supabase.co/rest/v1/deals?select=*", true},
      {"https://*", "https://example.com/", true},
      {"https://*", "https://a.b.example.org/path?q=1#f", true},
      {"https://*", "https://[::1]/", true},
      {"https://*", "http://example.com/", false},
      {"https://*", "wss://example.com/", false},
      // A constructor string with a host and no port asks for the default port.
      {"https://*", "https://example.com:8443/", false},
      {"mailto:*", "mailto:someone@example.com", true},
      {"mailto:*", "mailto:?subject=hi", true},
      {"mailto:*", "MAILTO:a@b.c", true},
      {"mailto:*", "tel:+15551234", false},
      {"mailto:*", "https://example.com/", false},
  };
  for (const Case& c : cases) {
    auto pattern = UrlPattern::from_string(c.pattern);
    ASSERT_TRUE(pattern.ok()) << c.pattern << ": " << pattern.error();
    EXPECT_EQ(pattern->test(c.url), c.matches) << c.pattern << " against " << c.url;
    auto url = parse(c.url);
    ASSERT_TRUE(url.ok()) << c.url;
    EXPECT_EQ(pattern->test(*url), c.matches) << c.pattern << " against parsed " << c.url;
  }
}

TEST(UrlPattern, NamedGroupsAndWildcardsCapture) {
  auto pattern = UrlPattern::from_string("https://:tenant.pellora.com/deals/:id/*");
  ASSERT_TRUE(pattern.ok()) << pattern.error();
  auto result = pattern->exec(*parse("https://acme.pellora.com/deals/42/notes/7"));
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->hostname.groups.at("tenant"), "acme");
  EXPECT_EQ(result->pathname.groups.at("id"), "42");
  EXPECT_EQ(result->pathname.groups.at("0"), "notes/7");
  // A named group never crosses its component's delimiter.
  EXPECT_FALSE(pattern->test("https://a.b.pellora.com/deals/42/x"));
  EXPECT_FALSE(pattern->test("https://acme.pellora.com/deals/42"));
}

TEST(UrlPattern, OutsideTheSubsetFailsToConstruct) {
  const char* const patterns[] = {
      "https://app.pellora.com/(.*)", "https://app.pellora.com/:id(\\d+)",
      "https://app.pellora.com/:id?", "https://app.pellora.com/*+",
      "https://{www.}?pellora.com/*", "https://app.pellora.com/:id*",
  };
  for (const char* p : patterns) {
    auto pattern = UrlPattern::from_string(p);
    ASSERT_FALSE(pattern.ok()) << p;
    EXPECT_NE(pattern.error().find("not supported"), std::string::npos) << pattern.error();
  }
  EXPECT_EQ(UrlPattern::from_string("/relative/*").error(),
            "URL pattern: a relative pattern needs a base URL");
  auto relative = UrlPattern::from_string("/deals/*", "https://app.pellora.com/home");
  ASSERT_TRUE(relative.ok()) << relative.error();
  EXPECT_TRUE(relative->test("https://app.pellora.com/deals/1"));
  EXPECT_FALSE(relative->test("https://other.com/deals/1"));
}

}  // namespace
}  // namespace pellora::url
