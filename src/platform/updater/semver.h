#pragma once
// Semantic versions by SemVer 2.0.0. Numeric parts are kept as digit strings so numbers of any
// length compare without overflow.
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace pellora::platform::updater {

struct SemVer {
  std::string major, minor, patch;  // decimal digits, no leading zero unless "0"
  std::vector<std::string> pre_release;
  std::vector<std::string> build;
  std::string text;  // the text it was parsed from
};

Result<SemVer> parse_semver(std::string_view text);
// Precedence: negative, zero or positive. Build metadata is ignored.
int compare_semver(const SemVer& a, const SemVer& b);

}  // namespace pellora::platform::updater
