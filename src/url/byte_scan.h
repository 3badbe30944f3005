#pragma once
// Finding the first byte of a class in a run, 16 bytes per step where the CPU has SSE2 (every
// x86-64 does). Addresses are long runs of plain ASCII between a few delimiters, so the parser
// scans for the delimiter or for the next byte that needs percent-encoding and copies whole runs.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pellora::url::detail {

// A class of bytes: optionally every byte outside U+0020..U+007E (as in every percent-encode
// set), plus a short list of printable bytes.
class ByteClass {
 public:
  static constexpr std::size_t MAX_LISTED = 32;

  // Exactly the bytes of list.
  static constexpr ByteClass of(std::string_view list) {
    ByteClass c;
    for (char b : list) c.add(b);
    return c;
  }
  // Every byte outside U+0020..U+007E, plus the printable bytes of list.
  static constexpr ByteClass outside_printable_and(std::string_view list) {
    ByteClass c = of(list);
    c.outside_printable_ = true;
    for (unsigned b = 0; b <= 0xFF; ++b) {
      if (b < 0x20 || b > 0x7E) c.bits_[b >> 6] |= std::uint64_t{1} << (b & 63);
    }
    return c;
  }

  // This class and the bytes of list.
  constexpr ByteClass with(std::string_view list) const {
    ByteClass c = *this;
    for (char b : list) c.add(b);
    return c;
  }

  constexpr bool contains(unsigned char b) const { return (bits_[b >> 6] >> (b & 63)) & 1; }
  constexpr bool outside_printable() const { return outside_printable_; }
  constexpr std::size_t count() const { return count_; }
  constexpr char listed(std::size_t i) const { return listed_[i]; }

  // Beyond MAX_LISTED bytes the class stays exact but is scanned a byte at a time.
  constexpr void add(char b) {
    const auto u = static_cast<unsigned char>(b);
    if ((bits_[u >> 6] >> (u & 63)) & 1) return;
    bits_[u >> 6] |= std::uint64_t{1} << (u & 63);
    if (count_ == MAX_LISTED) {
      too_many_ = true;
    } else {
      listed_[count_++] = b;
    }
  }
  constexpr bool scans_by_block() const { return !too_many_; }

 private:
  bool outside_printable_ = false;
  bool too_many_ = false;
  std::size_t count_ = 0;
  std::array<char, MAX_LISTED> listed_{};
  std::array<std::uint64_t, 4> bits_{};  // every member, for the byte-at-a-time path
};

constexpr const ByteClass& byte_class_of(const ByteClass& cls) { return cls; }

#if defined(__SSE2__)
template <bool Outside, char... Listed>
unsigned block_members_listed(const char* at) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  __m128i hit = _mm_setzero_si128();
  if constexpr (Outside) {
    // After subtracting 0x20 the printable bytes are 0x00..0x5E and every other byte is above.
    // SSE2 has no unsigned byte compare: shifted >= 0x5F exactly when max(shifted, 0x5F) is
    // shifted itself.
    const __m128i shifted = _mm_sub_epi8(v, _mm_set1_epi8(0x20));
    hit = _mm_cmpeq_epi8(_mm_max_epu8(shifted, _mm_set1_epi8(0x5F)), shifted);
  }
  ((hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(Listed)))), ...);
  return static_cast<unsigned>(_mm_movemask_epi8(hit));
}

template <const auto& Source, std::size_t... K>
unsigned block_members_expanded(const char* at, std::index_sequence<K...>) {
  constexpr const ByteClass& cls = byte_class_of(Source);
  return block_members_listed<cls.outside_printable(), cls.listed(K)...>(at);
}

// The members of the class of Source (a ByteClass, or anything byte_class_of gives one for) among
// the 16 bytes at at, one bit each. The listed bytes become template arguments, so every needle is
// a constant the compiler keeps in a register, and the comparisons are unrolled.
template <const auto& Source>
unsigned block_members(const char* at) {
  static_assert(byte_class_of(Source).scans_by_block());
  return block_members_expanded<Source>(at,
                                        std::make_index_sequence<byte_class_of(Source).count()>());
}

// find_first_in for a run of at least 16 bytes.
template <const auto& Source>
std::size_t find_first_in_blocks(std::string_view s, std::size_t i) {
  const std::size_t n = s.size();
  for (; n - i >= 16; i += 16) {
    if (const unsigned mask = block_members<Source>(s.data() + i)) {
      return i + static_cast<std::size_t>(__builtin_ctz(mask));
    }
  }
  if (i == n) return n;
  // The last block overlaps the one before (the run was at least 16 bytes long); bytes already
  // seen are masked off.
  const std::size_t start = n - 16;
  const unsigned mask = block_members<Source>(s.data() + start) >> (i - start);
  return mask ? i + static_cast<std::size_t>(__builtin_ctz(mask)) : n;
}
#endif

// Index of the first byte of s at or after from that belongs to the class of Source, or
// s.size(). Short runs, most path segments and host names, are quicker a byte at a time than
// loading a block.
template <const auto& Source>
std::size_t find_first_in(std::string_view s, std::size_t from = 0) {
  constexpr const ByteClass& cls = byte_class_of(Source);
#if defined(__SSE2__)
  if constexpr (cls.scans_by_block()) {
    if (s.size() - from >= 16) return find_first_in_blocks<Source>(s, from);
  }
#endif
  std::size_t i = from;
  while (i < s.size() && !cls.contains(static_cast<unsigned char>(s[i]))) ++i;
  return i;
}

// Whether any byte of s is at or above 0x80 (s is not plain ASCII).
inline bool has_non_ascii(std::string_view s) {
  std::size_t i = 0;
  unsigned any = 0;
#if defined(__SSE2__)
  for (; s.size() - i >= 16; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
    any |= static_cast<unsigned>(_mm_movemask_epi8(v));
  }
#endif
  for (; i < s.size(); ++i) any |= static_cast<unsigned char>(s[i]) & 0x80u;
  return any != 0;
}

}  // namespace pellora::url::detail
