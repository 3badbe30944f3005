// Fuzzes the site-permissions file reader. Beyond crashes and sanitizer reports it checks that the
// answers read survive a save and a second read unchanged, so no answer drifts across restarts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/site_permissions/store.h"

namespace site_permissions = pellora::platform::site_permissions;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto answers = site_permissions::parse_answers(input);
  const std::string saved = site_permissions::serialize_answers(answers);
  if (site_permissions::parse_answers(saved) != answers) {
    std::fprintf(stderr, "the answers change when saved and read again:\n%s\n", saved.c_str());
    std::abort();
  }
  return 0;
}
