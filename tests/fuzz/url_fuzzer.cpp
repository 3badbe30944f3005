// Fuzzes the URL parser, form encoding and URL Pattern construction. Beyond crashes and sanitizer
// reports it checks that a parsed URL's serialisation parses back to the same serialisation, and
// that form data survives a second round trip unchanged.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "url/form_urlencoded.h"
#include "url/url.h"
#include "url/url_pattern.h"

namespace {

void check(bool condition, const char* what, std::string_view a, std::string_view b) {
  if (condition) return;
  std::fprintf(stderr, "%s\n  first:  %.*s\n  second: %.*s\n", what, static_cast<int>(a.size()),
               a.data(), static_cast<int>(b.size()), b.data());
  std::abort();
}

void check_round_trip(const pellora::url::Url& url) {
  const std::string href = url.href();
  auto again = pellora::url::parse(href);
  check(again.ok(), "serialisation does not parse", href, again.ok() ? "" : again.error());
  check(again->href() == href, "serialisation changes when parsed again", href, again->href());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  auto url = pellora::url::parse(input);
  if (url.ok()) {
    check_round_trip(*url);
    (void)url->origin();
  }

  // Relative resolution against a special, a non-special and a file base.
  static const auto bases = [] {
    return std::array{*pellora::url::parse("https://user:pw@app.example.com:8080/a/b?q#f"),
                      *pellora::url::parse("sc://host/dir/file"),
                      *pellora::url::parse("file:///C:/dir/file")};
  }();
  for (const auto& base : bases) {
    auto relative = pellora::url::parse(input, &base);
    if (relative.ok()) check_round_trip(*relative);
  }

  const auto pairs = pellora::url::parse_form_urlencoded(input);
  const std::string form = pellora::url::serialize_form_urlencoded(pairs);
  const std::string form_again =
      pellora::url::serialize_form_urlencoded(pellora::url::parse_form_urlencoded(form));
  check(form == form_again, "form data changes on a second round trip", form, form_again);

  if (size < 256) {
    auto pattern =
        pellora::url::UrlPattern::from_string(input, std::string_view("https://a.example/"));
    if (pattern.ok() && url.ok()) (void)pattern->exec(*url);
  }
  return 0;
}
