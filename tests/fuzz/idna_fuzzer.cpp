// Fuzzes UTS #46 processing (domain to ASCII) and Punycode. Beyond crashes and sanitizer reports it
// checks that an accepted domain's ASCII form is a fixed point (converting it again gives it back)
// and that each "xn--" label it made decodes and encodes back to the same label.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "url/host.h"
#include "url/punycode.h"

namespace detail = pellora::url::detail;

namespace {

[[noreturn]] void report(const char* what, std::string_view a, std::string_view b) {
  std::fprintf(stderr, "%s\n  first:  %.*s\n  second: %.*s\n", what, static_cast<int>(a.size()),
               a.data(), static_cast<int>(b.size()), b.data());
  std::abort();
}

void check_labels(std::string_view ascii) {
  std::size_t start = 0;
  while (start <= ascii.size()) {
    std::size_t end = ascii.find('.', start);
    if (end == std::string_view::npos) end = ascii.size();
    const std::string_view label = ascii.substr(start, end - start);
    if (label.size() > 4 && label.substr(0, 4) == "xn--") {
      std::u32string decoded;
      if (!detail::punycode::decode(label.substr(4), decoded)) {
        report("an ASCII form holds an undecodable label", ascii, label);
      }
      std::string encoded;
      if (!detail::punycode::encode(decoded, encoded) || encoded != label.substr(4)) {
        report("a label does not survive decoding and encoding", label, encoded);
      }
    }
    start = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the strictness; the rest is the domain.
  const bool strict = data[0] & 1;
  const std::string_view domain(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string ascii;
  if (detail::domain_to_ascii(domain, strict, ascii) != nullptr) return 0;
  std::string again;
  if (const char* error = detail::domain_to_ascii(ascii, strict, again); error != nullptr) {
    report("an ASCII form is refused when converted again", ascii, error);
  }
  if (again != ascii) report("the ASCII form changes when converted again", ascii, again);
  // Not strict, an ASCII domain is only lower-cased, "xn--" labels and all, as the web expects;
  // every other ASCII form is made by the conversion and must hold valid labels.
  const bool only_lowered =
      !strict && std::all_of(domain.begin(), domain.end(),
                             [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (!only_lowered) check_labels(ascii);
  // Punycode on its own: whatever decodes must encode to the same code points' decoding.
  std::u32string decoded;
  if (detail::punycode::decode(domain, decoded)) {
    std::string encoded;
    std::u32string decoded_again;
    if (detail::punycode::encode(decoded, encoded) &&
        (!detail::punycode::decode(encoded, decoded_again) || decoded_again != decoded)) {
      report("Punycode does not survive encoding and decoding", domain, encoded);
    }
  }
  return 0;
}
