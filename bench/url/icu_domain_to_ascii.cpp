// The former domain to ASCII of the URL library, unchanged but for its namespace: UTS #46 through
// ICU with the options the URL Standard fixes (non-transitional, CheckBidi, CheckJoiners; hyphen,
// STD3 and DNS length rules only when strict).
#include "icu_domain_to_ascii.h"

#include <unicode/uidna.h>

#include "url/host.h"

namespace pellora::bench {

using url::detail::is_forbidden_domain_code_point;

namespace {

constexpr const char* INVALID_DOMAIN = "Invalid URL: invalid host (IDNA processing failed)";

// ICU's UTS #46 implementation is immutable after construction and may be shared by threads.
const UIDNA* open_processor(uint32_t options) {
  UErrorCode status = U_ZERO_ERROR;
  const UIDNA* processor = uidna_openUTS46(options, &status);
  return U_FAILURE(status) ? nullptr : processor;
}

constexpr uint32_t URL_OPTIONS = UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                                 UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE;

const UIDNA* idna_processor(bool be_strict) {
  static const UIDNA* const lenient = open_processor(URL_OPTIONS);
  static const UIDNA* const strict = open_processor(URL_OPTIONS | UIDNA_USE_STD3_RULES);
  return be_strict ? strict : lenient;
}

// The errors of the checks the URL Standard switches off when not strict (CheckHyphens and
// VerifyDnsLength are false); ICU always reports them, so they are masked out.
constexpr uint32_t LENIENT_ERRORS = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                    UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                    UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// What ICU reports for an "xn--" label that does not decode.
constexpr uint32_t BAD_PUNYCODE_ERRORS = UIDNA_ERROR_PUNYCODE | UIDNA_ERROR_INVALID_ACE_LABEL;

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool is_ascii(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// ASCII input without Punycode labels maps to its lower-case form under UTS #46 (no STD3 rules,
// no hyphen checks), so ICU is needed only for the rest.
bool needs_idna(std::string_view domain) {
  bool label_start = true;
  for (std::size_t i = 0; i < domain.size(); ++i) {
    const char c = domain[i];
    if (static_cast<unsigned char>(c) >= 0x80) return true;
    if (label_start && i + 4 <= domain.size() && ascii_lower(c) == 'x' &&
        ascii_lower(domain[i + 1]) == 'n' && domain[i + 2] == '-' && domain[i + 3] == '-') {
      return true;
    }
    label_start = c == '.';
  }
  return false;
}

}  // namespace

const char* icu_domain_to_ascii(std::string_view domain, bool be_strict, std::string& out) {
  if (!be_strict && !needs_idna(domain)) {
    out.resize(domain.size());
    for (std::size_t i = 0; i < domain.size(); ++i) out[i] = ascii_lower(domain[i]);
  } else {
    const UIDNA* idna = idna_processor(be_strict);
    if (idna == nullptr || domain.size() > 0x7FFFFFFF) return INVALID_DOMAIN;
    out.resize(domain.size() * 4 + 64);
    for (int attempt = 0; attempt < 2; ++attempt) {
      UErrorCode status = U_ZERO_ERROR;
      UIDNAInfo info = UIDNA_INFO_INITIALIZER;
      const int32_t length =
          uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()),
                                 out.data(), static_cast<int32_t>(out.size()), &info, &status);
      if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
        out.resize(static_cast<std::size_t>(length));
        continue;
      }
      if (U_FAILURE(status)) return INVALID_DOMAIN;
      uint32_t errors = info.errors;
      if (!be_strict) errors &= ~LENIENT_ERRORS;
      if (errors != 0 && (errors & ~BAD_PUNYCODE_ERRORS) == 0 && !be_strict && is_ascii(domain)) {
        // An ASCII label that is not valid Punycode ("xn--", "xn--pokxncvks") stays as it is, as
        // the conformance data requires; ICU would put U+FFFD in its place.
        out.resize(domain.size());
        for (std::size_t i = 0; i < domain.size(); ++i) out[i] = ascii_lower(domain[i]);
        break;
      }
      if (errors != 0) return INVALID_DOMAIN;
      out.resize(static_cast<std::size_t>(length));
      break;
    }
  }
  if (out.empty()) return "Invalid URL: invalid host (empty domain)";
  for (char c : out) {
    if (is_forbidden_domain_code_point(c))
      return "Invalid URL: invalid host (forbidden code point)";
  }
  return nullptr;
}

}  // namespace pellora::bench
