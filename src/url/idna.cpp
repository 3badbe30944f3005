// Domain to ASCII: UTS #46 ToASCII with the options the URL Standard fixes (CheckHyphens false,
// CheckBidi and CheckJoiners true, nontransitional, IgnoreInvalidPunycode false; UseSTD3ASCIIRules
// and VerifyDnsLength only when strict), on our own Unicode tables and Punycode.
#include <array>
#include <string>
#include <vector>

#include "url/byte_scan.h"
#include "url/host.h"
#include "url/punycode.h"
#include "url/unicode_tables.h"

namespace pellora::url::detail {

namespace {

namespace uc = unicode;

constexpr const char* INVALID_DOMAIN = "Invalid URL: invalid host (IDNA processing failed)";
constexpr char32_t FULL_STOP = U'.';
constexpr char32_t ZWNJ = 0x200C, ZWJ = 0x200D;

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool is_ascii(std::u32string_view s) {
  for (char32_t c : s) {
    if (c >= 0x80) return false;
  }
  return true;
}

// Decodes the next code point of UTF-8 text; an ill-formed sequence gives U+FFFD (which the
// mapping disallows) and consumes one byte.
char32_t next_code_point(std::string_view s, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int length = 0;
  char32_t cp = 0, min = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4, cp = b0 & 0x07, min = 0x10000;
  }
  if (length == 0 || i + length > s.size()) {
    ++i;
    return 0xFFFD;
  }
  for (int k = 1; k < length; ++k) {
    const unsigned char b = byte(i + k);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += length;
  return cp;
}

// The mapping step: every code point replaced by its IDNA mapping; disallowed ones stay for the
// validity check to reject.
void map_domain(std::string_view domain, std::u32string& out) {
  out.clear();
  out.reserve(domain.size());
  for (std::size_t i = 0; i < domain.size();) {
    const char32_t cp = next_code_point(domain, i);
    if (cp < 0x80) {
      out.push_back(cp >= 'A' && cp <= 'Z' ? cp + 32 : cp);
      continue;
    }
    const uc::Mapping m = uc::idna_mapping(cp);
    switch (m.kind) {
      case uc::MapKind::valid:
      case uc::MapKind::disallowed:
        out.push_back(cp);
        break;
      case uc::MapKind::ignored:
        break;
      case uc::MapKind::mapped:
        if (m.text == nullptr) {
          out.push_back(m.single);
        } else {
          out.append(m.text, m.size);
        }
        break;
    }
  }
}

bool starts_with_ace_prefix(std::u32string_view label) {
  return label.size() >= 4 && label[0] == U'x' && label[1] == U'n' && label[2] == U'-' &&
         label[3] == U'-';
}

bool is_std3_ascii(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9') || c == U'-';
}

// CONTEXTJ (RFC 5892, appendix A.1 and A.2): a joiner follows a virama, or a ZWNJ stands
// between a left-joining and a right-joining character, transparent ones aside.
bool joiners_allowed(std::u32string_view label) {
  for (std::size_t i = 0; i < label.size(); ++i) {
    if (label[i] != ZWNJ && label[i] != ZWJ) continue;
    if (i > 0 && uc::properties(label[i - 1]).is_virama()) continue;
    if (label[i] == ZWJ) return false;
    std::size_t before = i;
    while (before > 0 && uc::properties(label[before - 1]).joining() == uc::Joining::T) --before;
    if (before == 0) return false;
    const uc::Joining left = uc::properties(label[before - 1]).joining();
    if (left != uc::Joining::L && left != uc::Joining::D) return false;
    std::size_t after = i + 1;
    while (after < label.size() && uc::properties(label[after]).joining() == uc::Joining::T) {
      ++after;
    }
    if (after == label.size()) return false;
    const uc::Joining right = uc::properties(label[after]).joining();
    if (right != uc::Joining::R && right != uc::Joining::D) return false;
  }
  return true;
}

// The Bidi Rule (RFC 5893, section 2) for one non-empty label of a Bidi domain name.
bool satisfies_bidi_rule(std::u32string_view label) {
  using uc::Bidi;
  const Bidi first = uc::properties(label[0]).bidi();
  if (first != Bidi::L && first != Bidi::R && first != Bidi::AL) return false;
  const bool rtl = first != Bidi::L;
  bool has_en = false, has_an = false;
  Bidi last_strong = first;  // the last class that is not NSM
  for (char32_t c : label) {
    const Bidi b = uc::properties(c).bidi();
    switch (b) {
      case Bidi::L:
        if (rtl) return false;
        break;
      case Bidi::R:
      case Bidi::AL:
      case Bidi::AN:
        if (!rtl) return false;
        has_an = has_an || b == Bidi::AN;
        break;
      case Bidi::EN:
        has_en = true;
        break;
      case Bidi::ES:
      case Bidi::CS:
      case Bidi::ET:
      case Bidi::ON:
      case Bidi::BN:
      case Bidi::NSM:
        break;
      case Bidi::other:
        return false;
    }
    if (b != Bidi::NSM) last_strong = b;
  }
  if (rtl) {
    if (has_en && has_an) return false;
    return last_strong == Bidi::R || last_strong == Bidi::AL || last_strong == Bidi::EN ||
           last_strong == Bidi::AN;
  }
  return last_strong == Bidi::L || last_strong == Bidi::EN;
}

bool is_bidi_domain(std::u32string_view domain) {
  for (char32_t c : domain) {
    if (c < 0x590) continue;  // no R, AL or AN below the Hebrew block
    const uc::Bidi b = uc::properties(c).bidi();
    if (b == uc::Bidi::R || b == uc::Bidi::AL || b == uc::Bidi::AN) return true;
  }
  return false;
}

// The validity criteria but the Bidi Rule, which needs the whole domain. A label that came from
// Punycode is also checked for NFC (the others were normalised as a whole).
bool label_is_valid(std::u32string_view label, bool from_punycode, bool be_strict) {
  if (label.empty()) return true;
  if (from_punycode && !uc::is_nfc(label)) return false;
  if (starts_with_ace_prefix(label)) return false;
  if (uc::properties(label[0]).is_mark()) return false;
  bool has_joiner = false;
  for (char32_t c : label) {
    if (c < 0x80) {
      // Upper-case ASCII only comes from Punycode here, and is mapped, so not valid.
      if (c == FULL_STOP || (c >= U'A' && c <= U'Z')) return false;
      if (be_strict && !is_std3_ascii(c)) return false;
      continue;
    }
    if (uc::idna_mapping(c).kind != uc::MapKind::valid) return false;
    has_joiner = has_joiner || c == ZWNJ || c == ZWJ;
  }
  return !has_joiner || joiners_allowed(label);
}

// Buffers reused across calls on one thread: most hosts then cost no allocation.
struct Scratch {
  std::u32string mapped;
  std::u32string unicode;  // the labels in their Unicode form, "xn--" labels decoded
  std::u32string decoded;
  std::vector<std::size_t> ends;  // end of each label in unicode
  std::string ascii_label;
};

// UTS #46 ToASCII of a domain that is not plain ASCII (or any domain when strict). Returns false
// when processing records an error.
bool to_ascii(std::string_view domain, bool be_strict, std::string& out) {
  thread_local Scratch scratch;
  std::u32string& mapped = scratch.mapped;
  std::u32string& unicode = scratch.unicode;
  std::u32string& decoded = scratch.decoded;
  std::vector<std::size_t>& ends = scratch.ends;
  std::string& ascii_label = scratch.ascii_label;
  map_domain(domain, mapped);
  uc::to_nfc(mapped);

  unicode.clear();
  ends.clear();
  std::size_t begin = 0;
  while (true) {
    std::size_t end = mapped.find(FULL_STOP, begin);
    if (end == std::u32string::npos) end = mapped.size();
    const std::u32string_view label(mapped.data() + begin, end - begin);
    if (starts_with_ace_prefix(label)) {
      ascii_label.clear();
      for (char32_t c : label.substr(4)) {
        if (c >= 0x80) return false;
        ascii_label.push_back(static_cast<char>(c));
      }
      if (!punycode::decode(ascii_label, decoded)) return false;
      if (decoded.empty() || is_ascii(decoded)) return false;
      if (!label_is_valid(decoded, true, be_strict)) return false;
      unicode += decoded;
    } else {
      if (!label_is_valid(label, false, be_strict)) return false;
      unicode += label;
    }
    ends.push_back(unicode.size());
    if (end == mapped.size()) break;
    unicode.push_back(FULL_STOP);
    begin = end + 1;
  }

  const bool bidi = is_bidi_domain(unicode);
  out.clear();
  begin = 0;
  for (std::size_t i = 0; i < ends.size(); ++i) {
    const std::u32string_view label(unicode.data() + begin, ends[i] - begin);
    if (bidi && !label.empty() && !satisfies_bidi_rule(label)) return false;
    if (i > 0) out.push_back('.');
    const std::size_t label_start = out.size();
    if (is_ascii(label)) {
      for (char32_t c : label) out.push_back(static_cast<char>(c));
    } else {
      out += "xn--";
      if (!punycode::encode(label, out)) return false;
    }
    // VerifyDnsLength: every label, the root one included, 1 to 63 long.
    if (be_strict && (out.size() == label_start || out.size() - label_start > 63)) return false;
    begin = ends[i] + 1;
  }
  if (be_strict && out.size() > 253) return false;
  return true;
}

// For each ASCII byte: its lower case, with bit 7 set when it is a forbidden domain code point.
constexpr auto ASCII_LOWER_AND_FORBIDDEN = [] {
  std::array<unsigned char, 128> table{};
  for (int c = 0; c < 128; ++c) {
    const char lower = ascii_lower(static_cast<char>(c));
    table[c] = static_cast<unsigned char>(
        lower | (is_forbidden_domain_code_point(static_cast<char>(c)) ? 0x80 : 0));
  }
  return table;
}();

// What ends a plain domain: the forbidden domain code points and every byte outside
// U+0020..U+007E (U+007F is forbidden, and bytes above it need the Unicode path).
constexpr ByteClass NOT_PLAIN_DOMAIN = [] {
  ByteClass not_plain = ByteClass::outside_printable_and("");
  for (char c = 0x20; c < 0x7F; ++c) {
    if (is_forbidden_domain_code_point(c)) not_plain.add(c);
  }
  return not_plain;
}();

// Lower-cases the 16 bytes of domain at at into out when none of them ends a plain domain.
bool lower_plain_block(std::string_view domain, std::size_t at, std::string& out) {
#if defined(__SSE2__)
  if (block_members<NOT_PLAIN_DOMAIN>(domain.data() + at) != 0) return false;
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(domain.data() + at));
  // Signed compares are right here: the block holds no byte above 0x7F.
  const __m128i upper = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('A' - 1)),
                                      _mm_cmplt_epi8(v, _mm_set1_epi8('Z' + 1)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out.data() + at),
                   _mm_add_epi8(v, _mm_and_si128(upper, _mm_set1_epi8(0x20))));
  return true;
#else
  (void)domain, (void)at, (void)out;
  return false;
#endif
}

}  // namespace

const char* domain_to_ascii(std::string_view domain, bool be_strict, std::string& out) {
  if (!be_strict) {
    // An ASCII domain is only lower-cased when not strict, even where Unicode ToASCII would fail
    // ("xn--" labels that do not decode or decode to something invalid): the web depends on it.
    out.resize(domain.size());
    unsigned char forbidden = 0;
    std::size_t i = 0;
    // Sixteen bytes at a time while they are plain, the last block overlapping the one before;
    // the first block that is not plain is left to the byte loop.
    while (domain.size() - i >= 16 && lower_plain_block(domain, i, out)) i += 16;
    if (i < domain.size() && domain.size() >= 16 && domain.size() - i < 16 &&
        lower_plain_block(domain, domain.size() - 16, out)) {
      i = domain.size();
    }
    char* const lowered = out.data();
    for (; i < domain.size(); ++i) {
      const auto c = static_cast<unsigned char>(domain[i]);
      if (c >= 0x80) break;
      const unsigned char entry = ASCII_LOWER_AND_FORBIDDEN[c];
      lowered[i] = static_cast<char>(entry & 0x7F);
      forbidden |= entry;
    }
    if (i == domain.size()) {
      if (out.empty()) return "Invalid URL: invalid host (empty domain)";
      if (forbidden & 0x80) return "Invalid URL: invalid host (forbidden code point)";
      return nullptr;
    }
  }
  if (!to_ascii(domain, be_strict, out)) return INVALID_DOMAIN;
  if (out.empty()) return "Invalid URL: invalid host (empty domain)";
  for (char c : out) {
    if (is_forbidden_domain_code_point(c))
      return "Invalid URL: invalid host (forbidden code point)";
  }
  return nullptr;
}

}  // namespace pellora::url::detail
