#pragma once
// The part of the URL Pattern standard that permission scopes use: per component fixed text, the
// "*" wildcard and named groups ":name". Anything else (custom regular expressions, modifiers,
// groups in braces) fails to construct with an error text, so it can never match by accident.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "url/url.h"

namespace pellora::url {

struct UrlPatternInit {
  std::optional<std::string> protocol, username, password, hostname, port, pathname, search, hash,
      base_url;
};

struct UrlPatternComponentResult {
  std::string input;
  std::map<std::string, std::optional<std::string>> groups;
};

struct UrlPatternResult {
  UrlPatternComponentResult protocol, username, password, hostname, port, pathname, search, hash;
};

class UrlPattern {
 public:
  static Result<UrlPattern> from_string(std::string_view pattern,
                                        std::optional<std::string_view> base_url = std::nullopt);
  static Result<UrlPattern> from_init(const UrlPatternInit& init);

  bool test(const Url& url) const;
  bool test(std::string_view input, std::optional<std::string_view> base = std::nullopt) const;
  std::optional<UrlPatternResult> exec(const Url& url) const;
  // An input that does not parse (or whose base does not) matches nothing.
  std::optional<UrlPatternResult> exec(std::string_view input,
                                       std::optional<std::string_view> base = std::nullopt) const;
  // Component inputs, canonicalised as URL parts; absent components are "".
  bool test(const UrlPatternInit& input) const;
  std::optional<UrlPatternResult> exec(const UrlPatternInit& input) const;

  // The normalised pattern strings of each component.
  std::string protocol() const, username() const, password() const, hostname() const, port() const,
      pathname() const, search() const, hash() const;

  struct Impl;
  std::shared_ptr<const Impl> impl_;
};

}  // namespace pellora::url
