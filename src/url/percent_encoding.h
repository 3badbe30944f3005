#pragma once
// Percent-encode sets and percent-decoding of the URL Standard. Everything works on UTF-8 bytes:
// every encode set contains all code points above U+007E, so encoding a code point equals
// encoding each byte of its UTF-8 form.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "url/byte_scan.h"

namespace pellora::url {

// A set of bytes that are percent-encoded; bytes >= 0x80 are always members.
class EncodeSet {
 public:
  constexpr bool contains(unsigned char c) const { return (bits_[c >> 6] >> (c & 63)) & 1; }
  constexpr bool contains(char c) const { return contains(static_cast<unsigned char>(c)); }

  constexpr EncodeSet with(std::string_view chars) const {
    EncodeSet s = *this;
    for (char c : chars) s.add(static_cast<unsigned char>(c));
    s.update_scan();
    return s;
  }
  static constexpr EncodeSet c0_control() {
    EncodeSet s;
    for (unsigned c = 0; c <= 0x1F; ++c) s.add(static_cast<unsigned char>(c));
    for (unsigned c = 0x7F; c <= 0xFF; ++c) s.add(static_cast<unsigned char>(c));
    s.update_scan();
    return s;
  }

  // The same set as a class for find_first_in (exact for every set; fast for the sets that hold
  // every byte outside U+0020..U+007E, which all percent-encode sets do).
  constexpr const detail::ByteClass& byte_class() const { return scan_; }

 private:
  constexpr void add(unsigned char c) { bits_[c >> 6] |= std::uint64_t{1} << (c & 63); }
  constexpr void update_scan() {
    bool outside = true;
    for (unsigned c = 0; c <= 0xFF; ++c) {
      if ((c < 0x20 || c > 0x7E) && !contains(static_cast<unsigned char>(c))) outside = false;
    }
    std::string_view none;
    scan_ = outside ? detail::ByteClass::outside_printable_and(none) : detail::ByteClass::of(none);
    for (unsigned c = outside ? 0x20 : 0; c <= (outside ? 0x7Eu : 0xFFu); ++c) {
      if (contains(static_cast<unsigned char>(c))) scan_.add(static_cast<char>(c));
    }
  }
  std::array<std::uint64_t, 4> bits_{};
  detail::ByteClass scan_;
};

// So that find_first_in<SET> scans for the bytes a set encodes.
constexpr const detail::ByteClass& byte_class_of(const EncodeSet& set) { return set.byte_class(); }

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

// Appends s from index from, encoded by Set, up to the first byte equal to stop (which must be
// a member of Set, so the scan for bytes to encode finds it too; -1 for none). Returns the index of
// that byte, or s.size(). The runs between bytes that need encoding are copied whole.
template <const EncodeSet& Set>
std::size_t append_encoded_until(std::string& out, std::string_view s, std::size_t from, int stop) {
  std::size_t i = from;
  while (i < s.size()) {
    const std::size_t j = detail::find_first_in<Set>(s, i);
    out.append(s.data() + i, j - i);
    if (j == s.size() || s[j] == stop) return j;
    append_encoded(out, s[j], Set);
    i = j + 1;
  }
  return s.size();
}

template <const EncodeSet& Set>
void append_encoded(std::string& out, std::string_view s) {
  append_encoded_until<Set>(out, s, 0, -1);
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
