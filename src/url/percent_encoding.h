#pragma once
// Percent-encode sets and percent-decoding of the URL Standard. Everything works on UTF-8 bytes:
// every encode set contains all code points above U+007E, so encoding a code point equals
// encoding each byte of its UTF-8 form.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace pellora::url {

// A set of bytes that are percent-encoded; bytes >= 0x80 are always members.
class EncodeSet {
 public:
  constexpr bool contains(unsigned char c) const { return (bits_[c >> 6] >> (c & 63)) & 1; }
  constexpr bool contains(char c) const { return contains(static_cast<unsigned char>(c)); }

  constexpr EncodeSet with(std::string_view chars) const {
    EncodeSet s = *this;
    for (char c : chars) s.add(static_cast<unsigned char>(c));
    return s;
  }
  static constexpr EncodeSet c0_control() {
    EncodeSet s;
    for (unsigned c = 0; c <= 0x1F; ++c) s.add(static_cast<unsigned char>(c));
    for (unsigned c = 0x7F; c <= 0xFF; ++c) s.add(static_cast<unsigned char>(c));
    return s;
  }

 private:
  constexpr void add(unsigned char c) { bits_[c >> 6] |= std::uint64_t{1} << (c & 63); }
  std::array<std::uint64_t, 4> bits_{};
};

inline constexpr EncodeSet C0_CONTROL_SET = EncodeSet::c0_control();
inline constexpr EncodeSet FRAGMENT_SET = C0_CONTROL_SET.with(" \"<>`");
inline constexpr EncodeSet QUERY_SET = C0_CONTROL_SET.with(" \"#<>");
inline constexpr EncodeSet SPECIAL_QUERY_SET = QUERY_SET.with("'");
inline constexpr EncodeSet PATH_SET = QUERY_SET.with("?^`{}");
inline constexpr EncodeSet USERINFO_SET = PATH_SET.with("/:;=@[\\]|");
inline constexpr EncodeSet COMPONENT_SET = USERINFO_SET.with("$%&+,");
inline constexpr EncodeSet FORM_URLENCODED_SET = COMPONENT_SET.with("!'()~");

// Appends c to out, percent-encoded when it is in the set.
inline void append_encoded(std::string& out, char c, const EncodeSet& set) {
  if (!set.contains(c)) {
    out.push_back(c);
    return;
  }
  static constexpr char HEX[] = "0123456789ABCDEF";
  const auto b = static_cast<unsigned char>(c);
  const char buf[3] = {'%', HEX[b >> 4], HEX[b & 15]};
  out.append(buf, 3);
}

inline void append_encoded(std::string& out, std::string_view s, const EncodeSet& set) {
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t j = i;
    while (j < s.size() && !set.contains(s[j])) ++j;
    out.append(s.data() + i, j - i);
    if (j == s.size()) break;
    append_encoded(out, s[j], set);
    i = j + 1;
  }
}

// Percent-decodes bytes ("%zz" stays as it is).
std::string percent_decode(std::string_view input);

inline bool is_ascii_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
inline int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// Replaces every ill-formed UTF-8 sequence with U+FFFD, as decoding bytes to a string does.
// Returns true when input was already well-formed (out is then untouched).
bool utf8_is_valid(std::string_view input);
std::string utf8_sanitize(std::string_view input);

}  // namespace pellora::url
