/*
 * Converts between Unicode labels and their Punycode form. Both directions keep ASCII characters
 * in front of a '-' and express each other character as a variable-length base-36 number, a
 * distance in a walk over code point values and insert positions. They must update the bias at the
 * same steps, or digits would be read with other weights than they were written with. On failure,
 * out can hold a partial result.
 */
#include "url/punycode.h"

#include <cstdint>
#include <limits>

namespace pellora::url::detail::punycode {

namespace {

constexpr std::uint32_t BASE = 36, T_MIN = 1, T_MAX = 26, SKEW = 38, DAMP = 700, INITIAL_BIAS = 72,
                        INITIAL_N = 128;
constexpr std::uint32_t MAX_INT = std::numeric_limits<std::uint32_t>::max();

// Picks the bias for the next number from the size of the last one: a larger bias keeps the
// threshold low for more digit positions. points must not be 0; both callers count the character
// being inserted.
std::uint32_t adapt(std::uint32_t delta, std::uint32_t points, bool first) {
  delta = first ? delta / DAMP : delta / 2;
  delta += delta / points;
  std::uint32_t k = 0;
  while (delta > ((BASE - T_MIN) * T_MAX) / 2) {
    delta /= BASE - T_MIN;
    k += BASE;
  }
  return k + (BASE - T_MIN + 1) * delta / (delta + SKEW);
}

// The digit value of c, or BASE when c is not a digit.
std::uint32_t digit_value(char c) {
  if (c >= 'a' && c <= 'z') return static_cast<std::uint32_t>(c - 'a');
  if (c >= 'A' && c <= 'Z') return static_cast<std::uint32_t>(c - 'A');
  if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0' + 26);
  return BASE;
}

char digit_char(std::uint32_t d) { return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26)); }

std::uint32_t threshold(std::uint32_t k, std::uint32_t bias) {
  // The first test also keeps k - bias from wrapping. With bias 72, k = 36 and 72 give 1, and k =
  // 108 gives 26.
  return k <= bias ? T_MIN : k >= bias + T_MAX ? T_MAX : k - bias;
}

}  // namespace

bool decode(std::string_view input, std::u32string& out) {
  out.clear();
  const std::size_t delimiter = input.rfind('-');
  std::size_t pos = 0;
  if (delimiter != std::string_view::npos && delimiter > 0) {
    for (std::size_t i = 0; i < delimiter; ++i) {
      const auto c = static_cast<unsigned char>(input[i]);
      if (c >= 0x80) return false;
      out.push_back(c);
    }
    pos = delimiter + 1;
  }
  std::uint32_t n = INITIAL_N, bias = INITIAL_BIAS, i = 0;
  while (pos < input.size()) {
    const std::uint32_t old_i = i;
    std::uint32_t w = 1;
    for (std::uint32_t k = BASE;; k += BASE) {
      if (pos >= input.size()) return false;
      const std::uint32_t digit = digit_value(input[pos++]);
      if (digit >= BASE) return false;
      if (digit > (MAX_INT - i) / w) return false;
      i += digit * w;
      const std::uint32_t t = threshold(k, bias);
      if (digit < t) break;
      if (w > MAX_INT / (BASE - t)) return false;
      w *= BASE - t;
    }
    const auto length = static_cast<std::uint32_t>(out.size() + 1);
    bias = adapt(i - old_i, length, old_i == 0);
    if (i / length > MAX_INT - n) return false;
    // For "bcher-kva" the digits 10, 21, 0 give i = 10 + 21 * 35 = 745. With length 6, n becomes
    // 128 + 124 = 252 (U+00FC) and i becomes 1, so the character lands after the "b".
    n += i / length;
    i %= length;
    if (n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) return false;
    out.insert(out.begin() + i, static_cast<char32_t>(n));
    ++i;
  }
  return true;
}

bool encode(std::u32string_view input, std::string& out) {
  std::uint32_t basic = 0;
  for (char32_t c : input) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++basic;
    }
  }
  if (basic > 0) out.push_back('-');
  std::uint32_t n = INITIAL_N, delta = 0, bias = INITIAL_BIAS, handled = basic;
  const auto total = static_cast<std::uint32_t>(input.size());
  while (handled < total) {
    std::uint32_t m = MAX_INT;
    for (char32_t c : input) {
      if (c >= n && c < m) m = c;
    }
    // Each code point value skipped passes handled + 1 insert positions; dividing tests the
    // product before it can wrap.
    if (m - n > (MAX_INT - delta) / (handled + 1)) return false;
    delta += (m - n) * (handled + 1);
    n = m;
    for (char32_t c : input) {
      if (c < n && ++delta == 0) return false;
      if (c == n) {
        std::uint32_t q = delta;
        for (std::uint32_t k = BASE;; k += BASE) {
          const std::uint32_t t = threshold(k, bias);
          if (q < t) break;
          out.push_back(digit_char(t + (q - t) % (BASE - t)));
          q = (q - t) / (BASE - t);
        }
        // The last digit is below its threshold, which is how decode knows that the number ends.
        out.push_back(digit_char(q));
        bias = adapt(delta, handled + 1, handled == basic);
        delta = 0;
        ++handled;
      }
    }
    ++delta;
    ++n;
  }
  return true;
}

}  // namespace pellora::url::detail::punycode
