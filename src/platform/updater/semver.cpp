#include "platform/updater/semver.h"

#include <algorithm>

namespace pellora::platform::updater {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ident_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}
bool all_digits(std::string_view s) { return std::all_of(s.begin(), s.end(), is_digit); }

Error bad(std::string_view text, std::string_view why) {
  return fail("invalid version `" + std::string(text) + "`: " + std::string(why));
}

// Splits on '.', keeping empty pieces so that "1..2" is refused rather than read as "1.2".
std::vector<std::string> split_dots(std::string_view s) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t dot = s.find('.', start);
    parts.emplace_back(s.substr(start, dot == std::string_view::npos ? s.npos : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

// Numbers are digit strings without leading zeros, so the longer one is the larger.
int compare_numeric(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int compare_identifier(std::string_view a, std::string_view b) {
  bool an = all_digits(a), bn = all_digits(b);
  if (an && bn) return compare_numeric(a, b);
  if (an != bn) return an ? -1 : 1;  // numeric identifiers have lower precedence
  int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

Result<SemVer> parse_semver(std::string_view text) {
  if (text.empty()) return bad(text, "empty text");
  std::string_view rest = text;
  std::string_view build_part, pre_part;
  bool has_build = false, has_pre = false;
  if (auto plus = rest.find('+'); plus != std::string_view::npos) {
    build_part = rest.substr(plus + 1);
    rest = rest.substr(0, plus);
    has_build = true;
  }
  if (auto dash = rest.find('-'); dash != std::string_view::npos) {
    pre_part = rest.substr(dash + 1);
    rest = rest.substr(0, dash);
    has_pre = true;
  }

  SemVer v;
  v.text = std::string(text);
  auto core = split_dots(rest);
  if (core.size() != 3) return bad(text, "expected MAJOR.MINOR.PATCH");
  for (const auto& n : core) {
    if (n.empty()) return bad(text, "empty version number");
    if (!all_digits(n)) return bad(text, "version number `" + n + "` is not a decimal number");
    if (n.size() > 1 && n[0] == '0')
      return bad(text, "version number `" + n + "` has a leading zero");
  }
  v.major = core[0];
  v.minor = core[1];
  v.patch = core[2];

  if (has_pre) {
    v.pre_release = split_dots(pre_part);
    for (const auto& id : v.pre_release) {
      if (id.empty()) return bad(text, "empty pre-release identifier");
      if (!std::all_of(id.begin(), id.end(), is_ident_char))
        return bad(text,
                   "pre-release identifier `" + id + "` has a character outside [0-9A-Za-z-]");
      if (id.size() > 1 && id[0] == '0' && all_digits(id))
        return bad(text, "numeric pre-release identifier `" + id + "` has a leading zero");
    }
  }
  if (has_build) {
    v.build = split_dots(build_part);
    for (const auto& id : v.build) {
      if (id.empty()) return bad(text, "empty build identifier");
      if (!std::all_of(id.begin(), id.end(), is_ident_char))
        return bad(text, "build identifier `" + id + "` has a character outside [0-9A-Za-z-]");
    }
  }
  return v;
}

int compare_semver(const SemVer& a, const SemVer& b) {
  if (int c = compare_numeric(a.major, b.major)) return c;
  if (int c = compare_numeric(a.minor, b.minor)) return c;
  if (int c = compare_numeric(a.patch, b.patch)) return c;
  // A pre-release ranks below the release it leads to.
  if (a.pre_release.empty() != b.pre_release.empty()) return a.pre_release.empty() ? 1 : -1;
  std::size_t n = std::min(a.pre_release.size(), b.pre_release.size());
  for (std::size_t i = 0; i < n; ++i)
    if (int c = compare_identifier(a.pre_release[i], b.pre_release[i])) return c;
  if (a.pre_release.size() != b.pre_release.size())
    return a.pre_release.size() < b.pre_release.size() ? -1 : 1;
  return 0;
}

}  // namespace pellora::platform::updater
