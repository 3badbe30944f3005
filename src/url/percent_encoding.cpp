/*
 * Decodes percent escapes, and checks or repairs UTF-8 in byte strings. The two UTF-8 functions
 * walk the input with one shared sequence checker: validation stops at its first failure, while
 * repair writes U+FFFD and resumes after the bytes the checker reports as bad. Percent-decoding
 * does not look at UTF-8, so its output may be ill-formed.
 */
#include "url/percent_encoding.h"

namespace pellora::url {

std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    const char c = input[i];
    // Output is not scanned again: "%2541" gives "%41", not "A".
    if (c == '%' && i + 2 < input.size() && is_ascii_hex(input[i + 1]) &&
        is_ascii_hex(input[i + 2])) {
      out.push_back(static_cast<char>(hex_value(input[i + 1]) * 16 + hex_value(input[i + 2])));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

namespace {

// Length of the well-formed UTF-8 sequence at s[i], or 0 when it is ill-formed. *bad_len is then
// the length of the maximal subpart that one U+FFFD replaces (the WHATWG decoder's behaviour).
std::size_t utf8_sequence(std::string_view s, std::size_t i, std::size_t* bad_len) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  *bad_len = 1;
  if (b0 < 0x80) return 1;
  std::size_t need = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    // The narrowed range of the second byte rules out overlong forms (E0, F0), surrogates (ED) and
    // values above U+10FFFF (F4).
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t k = 1; k <= need; ++k) {
    if (i + k >= s.size()) return 0;
    const auto b = static_cast<unsigned char>(s[i + k]);
    // For E2 82 41 this fails at k = 2 with *bad_len at 2, so 41 is then read as a character of
    // its own.
    if (b < lo || b > hi) return 0;
    lo = 0x80;
    hi = 0xBF;
    *bad_len = k + 1;
  }
  return need + 1;
}

}  // namespace

bool utf8_is_valid(std::string_view input) {
  std::size_t bad = 0;
  for (std::size_t i = 0; i < input.size();) {
    if (static_cast<unsigned char>(input[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::size_t n = utf8_sequence(input, i, &bad);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string utf8_sanitize(std::string_view input) {
  std::string out;
  out.reserve(input.size() + 8);
  std::size_t bad = 0;
  for (std::size_t i = 0; i < input.size();) {
    const std::size_t n = utf8_sequence(input, i, &bad);
    if (n == 0) {
      out.append("\xEF\xBF\xBD");
      i += bad;
    } else {
      out.append(input.substr(i, n));
      i += n;
    }
  }
  return out;
}

}  // namespace pellora::url
