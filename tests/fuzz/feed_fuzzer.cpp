// Fuzzes the update feed document: the feed parser with this build's platform keys, and the
// version and time parsers it relies on. Beyond crashes and sanitizer reports it checks that a
// release the parser accepts has a version that parses again and a publication time that is valid,
// that version order is antisymmetric, and that text made printable holds only printable bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/updater/feed.h"
#include "platform/updater/printable.h"
#include "platform/updater/rfc3339.h"
#include "platform/updater/semver.h"

namespace updater = pellora::platform::updater;

namespace {

void check(bool condition, const char* what, std::string_view input) {
  if (condition) return;
  std::fprintf(stderr, "%s\n  input: %s\n", what, updater::printable(input).c_str());
  std::abort();
}

int sign(int n) { return (n > 0) - (n < 0); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  static const auto keys = updater::platform_keys();

  auto release = updater::parse_feed(input, keys);
  if (release.ok()) {
    auto again = updater::parse_semver(release->version);
    check(again.ok() && updater::compare_semver(*again, release->semver) == 0,
          "an accepted release version does not parse to the same version", input);
    if (release->pub_date)
      check(updater::parse_rfc3339(*release->pub_date).ok(),
            "an accepted publication time does not parse", input);
    (void)updater::fill_placeholders(release->url, updater::placeholder_values("1.0.1"));
  } else {
    for (char c : updater::printable(release.error()))
      check(c >= 0x20 && c <= 0x7e, "printable text holds a control byte", input);
  }

  static const auto own = *updater::parse_semver("1.0.1-rc.1+build");
  if (auto v = updater::parse_semver(input); v.ok()) {
    check(updater::compare_semver(*v, *v) == 0, "a version differs from itself", input);
    check(sign(updater::compare_semver(*v, own)) == -sign(updater::compare_semver(own, *v)),
          "version order is not antisymmetric", input);
  }
  (void)updater::parse_rfc3339(input);
  return 0;
}
