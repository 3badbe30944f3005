#pragma once
// Parsing helpers for the policy tests: every address in a table is parsed by the real URL parser,
// so a case exercises the same lower-casing and port handling the shell sees.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "url/url.h"

namespace pellora::shell::policy_test {

inline url::Url U(std::string_view text) {
  Result<url::Url> parsed = url::parse(text);
  if (!parsed) ADD_FAILURE() << "test address does not parse: " << text << ": " << parsed.error();
  return parsed ? std::move(parsed).value() : url::Url{};
}

// The application URL of the tests: "app.pellora.com", whose siblings are pellora.com and
// www.pellora.com.
inline const std::optional<url::Url>& APP() {
  static const std::optional<url::Url> app = U("https://app.pellora.com/");
  return app;
}
inline const std::optional<url::Url> NO_APP = std::nullopt;

}  // namespace pellora::shell::policy_test
