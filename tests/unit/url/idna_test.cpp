// Host processing (UTS #46 on our own tables) against the web-platform-tests IDNA data, plus the
// pieces that data does not reach: Punycode, NFC, the Bidi Rule and strict processing.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "url/host.h"
#include "url/punycode.h"
#include "url/unicode_tables.h"
#include "url/url.h"

namespace pellora::url {
namespace {

std::string utf8(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::string hex(std::string_view text) {
  static constexpr char DIGITS[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F) {
      out.push_back(c);
    } else {
      out += "\\x";
      out.push_back(DIGITS[b >> 4]);
      out.push_back(DIGITS[b & 15]);
    }
  }
  return out;
}

// The file holds lone surrogates ("a\ud900z"), which a JSON parser refuses and a browser turns into
// U+FFFD before it parses a URL; so does this.
std::string with_lone_surrogates_replaced(const std::string& json) {
  const auto surrogate_at = [&](std::size_t i, unsigned low, unsigned high) {
    if (i + 6 > json.size() || json[i] != '\\' || json[i + 1] != 'u') return false;
    const unsigned value = std::stoul(json.substr(i + 2, 4), nullptr, 16);
    return value >= low && value <= high;
  };
  std::string out;
  for (std::size_t i = 0; i < json.size();) {
    if (json[i] != '\\') {
      out.push_back(json[i++]);
    } else if (surrogate_at(i, 0xD800, 0xDBFF) && surrogate_at(i + 6, 0xDC00, 0xDFFF)) {
      out += json.substr(i, 12);
      i += 12;
    } else if (surrogate_at(i, 0xD800, 0xDFFF)) {
      out += "\\uFFFD";
      i += 6;
    } else {
      out += json.substr(i, 2);
      i += 2;
    }
  }
  return out;
}

// Every case of IdnaTestV2.json: new URL("https://" + input + "/x").host gives output, or the
// parse fails where output is null. One pass, so a failure names each input that differs.
TEST(Idna, ConformsToEveryWebPlatformCase) {
  std::ifstream in(std::string(PELLORA_SOURCE_DIR) + "/tests/fixtures/wpt/IdnaTestV2.json");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const nlohmann::json data = nlohmann::json::parse(with_lone_surrogates_replaced(text));
  int cases = 0, failures = 0;
  for (const auto& item : data) {
    if (!item.is_object()) continue;  // the file's comments
    ++cases;
    const std::string input = item.at("input").get<std::string>();
    if (input.empty()) {
      // "https:///x" has the host "x" (a special URL skips the extra slash), so the empty input
      // cannot reach the host parser this way; web-platform-tests skips it for that reason.
      EXPECT_EQ(item.at("output"), "");
      EXPECT_EQ(parse("https:///x")->host(), "x");
      continue;
    }
    const auto parsed = parse("https://" + input + "/x");
    const std::string label = "input <" + hex(input) + ">";
    if (item.at("output").is_null()) {
      if (parsed.ok()) {
        ++failures;
        ADD_FAILURE() << label << " parsed, host " << hex(parsed->host()) << "; expected failure";
      }
      continue;
    }
    const std::string expected = item.at("output").get<std::string>();
    if (!parsed.ok()) {
      ++failures;
      ADD_FAILURE() << label << " failed (" << parsed.error() << "); expected " << expected;
    } else if (parsed->host() != expected) {
      ++failures;
      ADD_FAILURE() << label << " gave " << hex(parsed->host()) << "; expected " << expected;
    }
  }
  EXPECT_EQ(cases, 2671);
  EXPECT_EQ(failures, 0);
}

// The samples of RFC 3492, section 7.1, both ways.
TEST(Idna, PunycodeRoundTripsTheRfcSamples) {
  struct Case {
    std::u32string decoded;
    const char* encoded;
  };
  const Case cases[] = {
      {U"\u0644\u064A\u0647\u0645\u0627\u0628\u062A\u0643\u0644\u0645\u0648\u0634\u0639\u0631"
       U"\u0628\u064A\u061F",
       "egbpdaj6bu4bxfgehfvwxn"},
      {U"\u4ED6\u4EEC\u4E3A\u4EC0\u4E48\u4E0D\u8BF4\u4E2D\u6587", "ihqwcrb4cv8a8dqg056pqjye"},
      {U"\u05DC\u05DE\u05D4\u05D4\u05DD\u05E4\u05E9\u05D5\u05D8\u05DC\u05D0\u05DE\u05D3\u05D1"
       U"\u05E8\u05D9\u05DD\u05E2\u05D1\u05E8\u05D9\u05EA",
       "4dbcagdahymbxekheh6e0a7fei0b"},
      {U"3\u5E74B\u7D44\u91D1\u516B\u5148\u751F", "3B-ww4c5e180e575a65lsy2b"},
      {U"\u5B89\u5BA4\u5948\u7F8E\u6075-with-SUPER-MONKEYS",
       "-with-SUPER-MONKEYS-pc58ag80a8qai00g7n9n"},
      {U"\u3072\u3068\u3064\u5C4B\u6839\u306E\u4E0B2", "2-u9tlzr9756bt3uc0v"},
      {U"-> $1.00 <-", "-> $1.00 <--"},
      {U"b\u00FCcher", "bcher-kva"},
  };
  for (const Case& c : cases) {
    std::string encoded;
    ASSERT_TRUE(detail::punycode::encode(c.decoded, encoded)) << c.encoded;
    EXPECT_EQ(encoded, c.encoded);
    std::u32string decoded;
    ASSERT_TRUE(detail::punycode::decode(c.encoded, decoded)) << c.encoded;
    EXPECT_EQ(decoded, c.decoded) << c.encoded;
  }
}

TEST(Idna, PunycodeRejectsMalformedInput) {
  // A digit run cut short, a non-digit, a delimiter with nothing before it read as a digit, a
  // non-ASCII basic part, overflow, and code points past U+10FFFF or in the surrogate range
  // (encoded here, since the encoder takes any number).
  std::vector<std::string> cases = {"a-b", "ab-c!", "-abc", "\xC3\xBC-abc", "99999999999"};
  for (const char32_t beyond : {char32_t{0x110000}, char32_t{0xD800}, char32_t{0xDFFF}}) {
    std::string encoded;
    ASSERT_TRUE(detail::punycode::encode(std::u32string(1, beyond), encoded));
    cases.push_back(encoded);
  }
  for (const std::string& input : cases) {
    std::u32string decoded;
    EXPECT_FALSE(detail::punycode::decode(input, decoded))
        << hex(input) << " gave " << hex(utf8(decoded));
  }
}

TEST(Idna, NormalizesToNfc) {
  struct Case {
    std::u32string input;
    std::u32string nfc;
  };
  const Case cases[] = {
      {U"e\u0301", U"\u00E9"},                         // composition
      {U"\u212B", U"\u00C5"},                          // singleton decomposition
      {U"a\u0323\u0302", U"\u1EAD"},                   // two marks, the lower first
      {U"a\u0302\u0323", U"\u1EAD"},                   // reordered, then composed
      {U"\u1E0B\u0323", U"\u1E0D\u0307"},              // decomposed to let the lower mark in
      {U"a\u0301\u0301", U"\u00E1\u0301"},             // the second acute is blocked by the first
      {U"\u0958", U"\u0915\u093C"},                    // composition exclusion
      {U"\u0344", U"\u0308\u0301"},                    // non-starter decomposition
      {U"\u1100\u1161\u11A8", U"\uAC01"},              // conjoining jamo to an LVT syllable
      {U"\uAC00\u11A8", U"\uAC01"},                    // LV syllable and a trailing consonant
      {U"\u0301a", U"\u0301a"},                        // a leading non-starter stays
      {U"\u0B47\u0B3E", U"\u0B4B"},                    // two starters that compose
      {U"\U0001D15E", U"\U0001D157\U0001D165"},        // excluded musical symbol
      {U"\u05D0\u05BC\u05B7", U"\u05D0\u05B7\u05BC"},  // Hebrew fixed-position classes
  };
  for (const Case& c : cases) {
    std::u32string text = c.input;
    detail::unicode::to_nfc(text);
    EXPECT_EQ(utf8(text), utf8(c.nfc)) << hex(utf8(c.input));
    EXPECT_TRUE(detail::unicode::is_nfc(c.nfc)) << hex(utf8(c.nfc));
  }
  EXPECT_STREQ(detail::unicode::version(), "17.0.0");
}

// IdnaTestV2.json leaves out the Bidi Rule's failures; these are the six conditions of RFC 5893.
TEST(Idna, BidiDomainsFollowTheBidiRule) {
  struct Case {
    const char* host;
    const char* ascii;  // nullptr: rejected
  };
  const Case cases[] = {
      {"\xD7\x90\xD7\x91.com", "xn--4dbc.com"},  // RTL label, LTR label
      {"\xD7\x90"
       "1.com",
       "xn--1-zhc.com"},           // RTL ending in EN
      {"1\xD7\x90.com", nullptr},  // 1: starts with EN
      {"\xD7\x90.1com", nullptr},  // 1: other label starts with EN
      {"\xD7\x90"
       "a.com",
       nullptr},                   // 2: L in an RTL label
      {"\xD7\x90-.com", nullptr},  // 3: RTL label ends in ES
      {"\xD7\x90\xD9\xA1"
       "1.com",
       nullptr},                                        // 4: AN and EN together
      {"\xD8\xA7\xD9\xA1.com", "xn--mgb0j.com"},        // AL then AN
      {"a\xD9\xA1.\xD7\x90", nullptr},                  // 5: AN in an LTR label
      {"a-.\xD7\x90", nullptr},                         // 6: LTR label ends in ES
      {"a\xCC\x81.\xD7\x90", "xn--1ca.xn--4db"},        // 6: NSM after L (composed)
      {"a\xE0\xA5\x8D.\xD7\x90", "xn--a-1xd.xn--4db"},  // 6: L then NSM
      {"\xD7\x90\xD6\xB0.com", "xn--7cb7d.com"},        // 3: R then NSM
      {"abc.xn--4db", "abc.xn--4db"},                   // decoded labels count
      {"\xC3\xA9.xn--4db-", nullptr},                   // bad Punycode
  };
  for (const Case& c : cases) {
    std::string out;
    const char* error = detail::domain_to_ascii(c.host, false, out);
    if (c.ascii == nullptr) {
      EXPECT_NE(error, nullptr) << hex(c.host) << " gave " << out;
    } else {
      EXPECT_EQ(error, nullptr) << hex(c.host);
      EXPECT_EQ(out, c.ascii) << hex(c.host);
    }
  }
}

TEST(Idna, JoinersNeedTheirContext) {
  struct Case {
    const char* host;
    bool ok;
  };
  const Case cases[] = {
      {"\xE0\xA4\x95\xE0\xA5\x8D\xE2\x80\x8D.in", true},  // ZWJ after a virama
      {"\xE0\xA4\x95\xE2\x80\x8D.in", false},             // ZWJ without one
      {"\xD8\xA8\xE2\x80\x8C\xD8\xA8.com", true},         // ZWNJ between dual-joining letters
      {"\xD8\xA8\xD9\x8B\xE2\x80\x8C\xD9\x8B\xD8\xA8.com", true},  // transparent marks between
      {"\xD8\xA7\xE2\x80\x8C\xD8\xA8.com", false},                 // alef does not join to the left
      {"\xE2\x80\x8C\xD8\xA8.com", false},                         // nothing before the ZWNJ
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(detail::domain_to_ascii(c.host, false, out) == nullptr, c.ok) << hex(c.host);
  }
}

TEST(Idna, StrictProcessingChecksStd3AndLength) {
  struct Case {
    std::string host;
    std::string ascii;  // empty: rejected
  };
  const std::string a63(63, 'a');
  const std::string b61(61, 'b');
  const Case cases[] = {
      {"Example.COM", "example.com"},
      {"b\xC3\xBC"
       "cher.de",
       "xn--bcher-kva.de"},
      {"a_b.com", ""},         // STD3
      {"xn--ab-j1t.com", ""},  // decodes to a ZWNJ that fails CONTEXTJ
      {"xn--bcher-kva.de", "xn--bcher-kva.de"},
      {"example.com.", ""},  // empty root label
      {"a..b", ""},
      {a63 + ".com", a63 + ".com"},
      {a63 + "a.com", ""},
      {a63 + "." + a63 + "." + a63 + "." + b61, a63 + "." + a63 + "." + a63 + "." + b61},
      {a63 + "." + a63 + "." + a63 + "." + b61 + "b", ""},  // 254 long
  };
  for (const Case& c : cases) {
    std::string out;
    const char* error = detail::domain_to_ascii(c.host, true, out);
    if (c.ascii.empty()) {
      EXPECT_NE(error, nullptr) << hex(c.host) << " gave " << out;
    } else {
      EXPECT_EQ(error, nullptr) << hex(c.host);
      EXPECT_EQ(out, c.ascii) << hex(c.host);
    }
  }
}

TEST(Idna, FailuresKeepTheirTexts) {
  struct Case {
    const char* host;
    const char* error;
  };
  const Case cases[] = {
      {"\xEF\xBF\xBD.com", "Invalid URL: invalid host (IDNA processing failed)"},
      {"\xC2\xAD", "Invalid URL: invalid host (empty domain)"},  // ignored: nothing left
      {"\xC3\xBC%.com", "Invalid URL: invalid host (forbidden code point)"},
      {"\xEF\xBC\x8F"
       "a.com",
       "Invalid URL: invalid host (forbidden code point)"},                // to "/"
      {"\xFF.com", "Invalid URL: invalid host (IDNA processing failed)"},  // ill-formed UTF-8
  };
  for (const Case& c : cases) {
    std::string out;
    const char* error = detail::domain_to_ascii(c.host, false, out);
    ASSERT_NE(error, nullptr) << hex(c.host);
    EXPECT_STREQ(error, c.error) << hex(c.host);
  }
}

}  // namespace
}  // namespace pellora::url
