/*
 * Turns the host text of a URL into its serialised form, choosing the route by shape. parse_host
 * sends bracketed input to the IPv6 parser and opaque hosts to plain escaping. Other input is
 * percent-decoded where needed and passed through domain_to_ascii, and only that result is tested
 * for being an IPv4 address. The parsers return nullptr or a constant error text, and out holds a
 * usable host only after nullptr.
 */
#include "url/host.h"

#include <array>
#include <cstdint>

#include "url/percent_encoding.h"

namespace pellora::url::detail {

namespace {

constexpr const char* INVALID_IPV6 = "Invalid URL: invalid host (malformed IPv6 address)";
constexpr const char* INVALID_IPV4 = "Invalid URL: invalid host (malformed IPv4 address)";
constexpr const char* FORBIDDEN_CODE_POINT = "Invalid URL: invalid host (forbidden code point)";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Parses one IPv4 number ("0x1F", "017", "31"). Values above 2^32 saturate, which is enough to
// tell them from every valid address.
bool parse_ipv4_number(std::string_view input, std::uint64_t& value) {
  if (input.empty()) return false;
  int radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    // A lone "0" stays decimal. "017" is 1 * 8 + 7 = 15, while "08" fails because 8 is not below
    // the radix.
    radix = 8;
  }
  value = 0;
  for (char c : input) {
    int digit;
    if (radix == 16 && is_ascii_hex(c)) {
      digit = hex_value(c);
    } else if (is_digit(c) && c - '0' < radix) {
      digit = c - '0';
    } else {
      return false;
    }
    // Past 2^40 further digits are still checked but no longer added, so a long number cannot wrap
    // round to a small one that looks valid.
    if (value <= (std::uint64_t{1} << 40)) value = value * radix + digit;
  }
  return true;
}

bool ends_in_a_number(std::string_view input) {
  if (!input.empty() && input.back() == '.') {
    input.remove_suffix(1);
    // A single empty label is not a number.
    if (input.empty()) return false;
  }
  const std::size_t dot = input.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? input : input.substr(dot + 1);
  if (last.empty()) return false;
  bool all_digits = true;
  for (char c : last) all_digits = all_digits && is_digit(c);
  // Digits alone are enough, even "09", which is not valid octal: such a host goes to parse_ipv4
  // and is rejected there instead of being kept as a domain.
  if (all_digits) return true;
  std::uint64_t ignored = 0;
  return parse_ipv4_number(last, ignored);
}

void serialize_ipv4(std::uint32_t address, std::string& out) {
  out.clear();
  for (int i = 3; i >= 0; --i) {
    out += std::to_string((address >> (i * 8)) & 0xFF);
    if (i != 0) out.push_back('.');
  }
}

const char* parse_ipv4(std::string_view input, std::string& out) {
  std::array<std::uint64_t, 4> numbers{};
  std::size_t count = 0;
  // One trailing dot is tolerated, in step with ends_in_a_number.
  if (!input.empty() && input.back() == '.' && input.size() > 1) input.remove_suffix(1);
  while (true) {
    const std::size_t dot = input.find('.');
    const std::string_view part = input.substr(0, dot);
    if (count == 4) return INVALID_IPV4;
    if (!parse_ipv4_number(part, numbers[count])) return INVALID_IPV4;
    ++count;
    if (dot == std::string_view::npos) break;
    input.remove_prefix(dot + 1);
  }
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255) return INVALID_IPV4;
  }
  const std::uint64_t last = numbers[count - 1];
  // The last number fills all the bytes the earlier ones leave: with four parts it must be below
  // 256, with two below 2^24, with one below 2^32.
  if (last >= (std::uint64_t{1} << (8 * (5 - count)))) return INVALID_IPV4;
  std::uint64_t ipv4 = last;
  // "1.2.3" adds 1 << 24 and 2 << 16 to 3, which is 1.2.0.3.
  for (std::size_t i = 0; i + 1 < count; ++i) ipv4 += numbers[i] << (8 * (3 - i));
  serialize_ipv4(static_cast<std::uint32_t>(ipv4), out);
  return nullptr;
}

const char* parse_ipv6(std::string_view input, std::string& out) {
  std::array<std::uint16_t, 8> address{};
  int piece_index = 0;
  // Index where the pieces after "::" begin, or -1 while no "::" has been seen.
  int compress = -1;
  std::size_t p = 0;
  const std::size_t n = input.size();
  // The end of input reads as -1, which no byte can equal, so looking ahead needs no separate
  // bounds check.
  auto at = [&](std::size_t i) -> int { return i < n ? static_cast<unsigned char>(input[i]) : -1; };

  if (at(p) == ':') {
    if (at(p + 1) != ':') return INVALID_IPV6;
    p += 2;
    compress = ++piece_index;
  }
  while (at(p) != -1) {
    if (piece_index == 8) return INVALID_IPV6;
    if (at(p) == ':') {
      if (compress != -1) return INVALID_IPV6;
      ++p;
      // The piece before has already consumed the first colon of the "::". The increment leaves
      // one zero piece for the gap, so "::" stands for at least one.
      compress = ++piece_index;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    while (length < 4 && at(p) != -1 && is_ascii_hex(input[p])) {
      value = value * 16 + hex_value(input[p]);
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return INVALID_IPV6;
      // The digits just read as hex are really the first decimal number, so step back and read
      // them again. The dotted form fills two pieces and so cannot start after index 6.
      p -= length;
      if (piece_index > 6) return INVALID_IPV6;
      int numbers_seen = 0;
      while (at(p) != -1) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return INVALID_IPV6;
          }
        }
        if (at(p) == -1 || !is_digit(input[p])) return INVALID_IPV6;
        while (at(p) != -1 && is_digit(input[p])) {
          const int number = input[p] - '0';
          if (ipv4_piece == -1) {
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            // A second digit after a leading zero is refused: "0" passes, "01" does not.
            return INVALID_IPV6;
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          if (ipv4_piece > 255) return INVALID_IPV6;
          ++p;
        }
        // Two numbers share one piece: 192 then 168 give 0xC0 * 0x100 + 0xA8 = 0xC0A8.
        address[piece_index] =
            static_cast<std::uint16_t>(address[piece_index] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return INVALID_IPV6;
      break;
    } else if (at(p) == ':') {
      ++p;
      // A single colon cannot end the address: "1:" fails, while "1::" still has a colon for the
      // next round.
      if (at(p) == -1) return INVALID_IPV6;
    } else if (at(p) != -1) {
      return INVALID_IPV6;
    }
    address[piece_index] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }
  if (compress != -1) {
    // Moves the pieces after "::" to the end, last one first, leaving the zeros in the gap. For
    // "1::2" compress is 2 and piece_index is 3, so a single swap takes the 2 from index 2 to
    // index 7.
    int swaps = piece_index - compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return INVALID_IPV6;
  }

  // Serialise, compressing the first longest run of two or more zero pieces.
  int best_start = -1, best_len = 1;
  for (int i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best_len) {
      best_start = i;
      best_len = j - i;
    }
    i = j;
  }
  static constexpr char HEX[] = "0123456789abcdef";
  out.clear();
  out.push_back('[');
  for (int i = 0; i < 8; ++i) {
    if (i == best_start) {
      // Past the start, the piece before has already written one colon, so one more completes the
      // "::".
      out.append(i == 0 ? "::" : ":");
      i += best_len - 1;
      continue;
    }
    const unsigned piece = address[i];
    bool leading = true;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned digit = (piece >> shift) & 15;
      // The lowest digit is kept even when zero, so a zero piece prints as "0".
      if (leading && digit == 0 && shift != 0) continue;
      leading = false;
      out.push_back(HEX[digit]);
    }
    if (i != 7) out.push_back(':');
  }
  out.push_back(']');
  return nullptr;
}

// Opaque hosts get no IDNA mapping or IPv4 check, and empty input succeeds with an empty out.
const char* parse_opaque_host(std::string_view input, std::string& out) {
  out.clear();
  for (char c : input) {
    if (c != '%' && is_forbidden_host_code_point(c)) return FORBIDDEN_CODE_POINT;
    append_encoded(out, c, C0_CONTROL_SET);
  }
  return nullptr;
}

}  // namespace

const char* parse_host(std::string_view input, bool is_opaque, std::string& out) {
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return INVALID_IPV6;
    return parse_ipv6(input.substr(1, input.size() - 2), out);
  }
  if (is_opaque) return parse_opaque_host(input, out);

  std::string decoded;
  std::string_view domain = input;
  // Decoding comes before the domain rules, so an escaped dot or forbidden character is judged as
  // the character itself.
  if (input.find('%') != std::string_view::npos) {
    decoded = percent_decode(input);
    if (!utf8_is_valid(decoded)) decoded = utf8_sanitize(decoded);
    domain = decoded;
  }
  if (const char* error = domain_to_ascii(domain, false, out)) return error;
  if (ends_in_a_number(out)) {
    // parse_ipv4 rewrites out, so its input must not be a view into the same string.
    const std::string ascii = out;
    return parse_ipv4(ascii, out);
  }
  return nullptr;
}

}  // namespace pellora::url::detail
