/*
 * Looks up the IDNA mapping and the properties of code points, and puts text into NFC. Beyond
 * ASCII and Hangul, lookups binary-search sorted tables from the included file, whose order and
 * bit packing must match what is unpacked here. Normalizing depends on the order of its three
 * steps: decompose, sort combining marks, compose. A per-character flag lets text skip all three
 * when no character has it.
 */
#include "url/unicode_tables.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace pellora::url::detail::unicode {

namespace {

struct CombiningRange {
  char32_t first;
  char32_t last;
  std::uint8_t rank;
};

struct Composition {
  char32_t first;
  char32_t second;
  char32_t composite;
};

#include "url/idna_tables.inc"

// Index of the run that holds cp in a table of run starts (the first start is 0).
template <std::size_t N>
constexpr std::size_t run_of(const std::uint32_t (&starts)[N], char32_t cp) {
  // With starts 0, 10, 20 and cp = 10, upper_bound gives index 2, so the run is 1. The start of 0
  // keeps the subtraction from wrapping.
  return static_cast<std::size_t>(std::upper_bound(std::begin(starts), std::end(starts),
                                                   static_cast<std::uint32_t>(cp)) -
                                  std::begin(starts)) -
         1;
}

constexpr std::uint16_t lookup_properties(char32_t cp) {
  return PROP_VALUES[run_of(PROP_STARTS, cp)];
}

// ASCII is most of what hosts hold; its properties are read once, at compile time.
constexpr auto ASCII_PROPERTIES = [] {
  std::array<std::uint16_t, 128> table{};
  for (char32_t cp = 0; cp < 128; ++cp) table[cp] = lookup_properties(cp);
  return table;
}();

// The mapping of ASCII is fixed: upper-case letters map to lower case, everything else is valid
// (UseSTD3ASCIIRules is applied by the caller). idna_mapping relies on it.
constexpr bool ascii_mapping_is_lower_casing() {
  for (char32_t cp = 0; cp < 128; ++cp) {
    const std::int32_t data = MAP_DATA[run_of(MAP_STARTS, cp)];
    const bool upper = cp >= 'A' && cp <= 'Z';
    // The low three bits are the kind and the rest is the offset: kind 3 with +32 for capitals,
    // and 0 for valid.
    if (upper ? data != ((32 << 3) | 3) : data != 0) return false;
  }
  return true;
}
static_assert(ascii_mapping_is_lower_casing());

// Hangul syllables are numbered (L * 21 + V) * 28 + T from S_BASE, so they need no table entries.
// T_BASE is one below the first trailing consonant, since T = 0 means there is none.
constexpr char32_t S_BASE = 0xAC00, L_BASE = 0x1100, V_BASE = 0x1161, T_BASE = 0x11A7;
constexpr char32_t L_COUNT = 19, V_COUNT = 21, T_COUNT = 28, N_COUNT = V_COUNT * T_COUNT,
                   S_COUNT = L_COUNT * N_COUNT;

// Returns 0 for starters, including code points in the gaps between ranges. The range before the
// upper bound is the only one that could hold cp, so ranges must be sorted and must not overlap.
std::uint8_t combining_rank(char32_t cp) {
  if (cp < 0x300) return 0;
  const auto* end = std::end(COMBINING_RANGES);
  const auto* it =
      std::upper_bound(std::begin(COMBINING_RANGES), end, cp,
                       [](char32_t c, const CombiningRange& r) { return c < r.first; });
  if (it == std::begin(COMBINING_RANGES)) return 0;
  --it;
  return cp <= it->last ? it->rank : 0;
}

void append_decomposition(char32_t cp, std::u32string& out) {
  if (cp >= S_BASE && cp < S_BASE + S_COUNT) {
    // For U+D55C, s is 10588: 10588 / 588 = 18 with remainder 4, which gives U+1112, U+1161 and
    // U+11AB.
    const char32_t s = cp - S_BASE;
    out.push_back(L_BASE + s / N_COUNT);
    out.push_back(V_BASE + (s % N_COUNT) / T_COUNT);
    if (s % T_COUNT != 0) out.push_back(T_BASE + s % T_COUNT);
    return;
  }
  const auto* it = std::lower_bound(std::begin(DECOMPOSED), std::end(DECOMPOSED),
                                    static_cast<std::uint32_t>(cp));
  if (it == std::end(DECOMPOSED) || *it != cp) {
    out.push_back(cp);
    return;
  }
  // The entry packs a pool offset above a three-bit length. It is appended without another lookup,
  // so the pool has to hold full decompositions.
  const std::uint16_t at = DECOMPOSITION_AT[it - std::begin(DECOMPOSED)];
  out.append(DECOMPOSITION_POOL + (at >> 3), at & 7);
}

// The primary composite of a pair, or 0.
char32_t compose(char32_t first, char32_t second) {
  if (first >= L_BASE && first < L_BASE + L_COUNT && second >= V_BASE &&
      second < V_BASE + V_COUNT) {
    return S_BASE + ((first - L_BASE) * V_COUNT + (second - V_BASE)) * T_COUNT;
  }
  // Only a syllable without a trailing consonant can take one.
  if (first >= S_BASE && first < S_BASE + S_COUNT && (first - S_BASE) % T_COUNT == 0 &&
      second > T_BASE && second < T_BASE + T_COUNT) {
    return first + (second - T_BASE);
  }
  // The table must be sorted by first, then by second, to match this comparison.
  const auto* end = std::end(COMPOSITIONS);
  const auto* it =
      std::lower_bound(std::begin(COMPOSITIONS), end, Composition{first, second, 0},
                       [](const Composition& a, const Composition& b) {
                         return a.first != b.first ? a.first < b.first : a.second < b.second;
                       });
  return it != end && it->first == first && it->second == second ? it->composite : 0;
}

bool may_change_under_nfc(std::u32string_view text) {
  for (char32_t cp : text) {
    if (cp >= 0x300 && properties(cp).may_change_under_nfc()) return true;
  }
  return false;
}

}  // namespace

const char* version() { return UNICODE_VERSION; }

Mapping idna_mapping(char32_t cp) {
  Mapping m;
  if (cp < 0x80) {
    if (cp >= 'A' && cp <= 'Z') {
      m.kind = MapKind::mapped;
      m.single = cp + 32;
      m.size = 1;
    }
    return m;
  }
  // Without this test such a value would fall into the last run of the table.
  if (cp > 0x10FFFF) {
    m.kind = MapKind::disallowed;
    return m;
  }
  const std::size_t run = run_of(MAP_STARTS, cp);
  const std::int32_t data = MAP_DATA[run];
  // Kinds 3 and 5 put their result in single and leave text null; kind 4 points text into the
  // shared pool, with the offset from bit 8 and a five-bit length below it.
  switch (data & 7) {
    case 0:
      break;
    case 1:
      m.kind = MapKind::ignored;
      break;
    case 2:
      m.kind = MapKind::disallowed;
      break;
    case 3:
      m.kind = MapKind::mapped;
      m.single = static_cast<char32_t>(static_cast<std::int32_t>(cp) + (data >> 3));
      m.size = 1;
      break;
    case 4:
      m.kind = MapKind::mapped;
      m.text = MAPPING_POOL + (data >> 8);
      m.size = static_cast<std::size_t>((data >> 3) & 31);
      break;
    case 5:
      // In a run of alternating pairs, even offsets map to the next code point and odd ones are
      // valid: if the run starts at 0x100, 0x100 maps to 0x101 and 0x101 stays.
      if ((cp - MAP_STARTS[run]) % 2 == 0) {
        m.kind = MapKind::mapped;
        m.single = cp + 1;
        m.size = 1;
      }
      break;
  }
  return m;
}

Properties properties(char32_t cp) {
  if (cp < 0x80) return Properties{ASCII_PROPERTIES[cp]};
  // Leaves the other bits zero: joining type U and no flags.
  if (cp > 0x10FFFF) return Properties{static_cast<std::uint16_t>(Bidi::other)};
  return Properties{lookup_properties(cp)};
}

void to_nfc(std::u32string& text) {
  if (!may_change_under_nfc(text)) return;

  std::u32string s;
  s.reserve(text.size() + 8);
  for (char32_t cp : text) append_decomposition(cp, s);

  // Canonical ordering: a stable sort of each run of non-starters by combining class.
  for (std::size_t i = 1; i < s.size(); ++i) {
    const std::uint8_t rank = combining_rank(s[i]);
    if (rank == 0) continue;
    std::size_t j = i;
    const char32_t cp = s[i];
    // The strict comparison keeps marks of equal rank in order, and a starter, having rank 0,
    // stops the move.
    while (j > 0 && combining_rank(s[j - 1]) > rank) {
      s[j] = s[j - 1];
      --j;
    }
    s[j] = cp;
  }

  // Canonical composition: a character joins the last starter unless something between them
  // blocks it (a starter, or a non-starter of the same or a higher class).
  std::size_t starter = 0;
  bool has_starter = false;
  unsigned last_rank = 0;  // of the last character kept
  std::size_t length = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char32_t cp = s[i];
    const unsigned rank = combining_rank(cp);
    // For "a", U+0327, U+0301 the first mark is kept, as it has no composite with "a". The second
    // has a higher rank, so it still reaches the "a" and the result is U+00E1, U+0327.
    if (has_starter && (length - 1 == starter || (last_rank != 0 && last_rank < rank))) {
      if (const char32_t composite = compose(s[starter], cp)) {
        s[starter] = composite;
        // last_rank stays as it was, because the absorbed character can no longer block a later
        // one.
        continue;
      }
    }
    if (rank == 0) {
      starter = length;
      has_starter = true;
    }
    last_rank = rank;
    s[length++] = cp;
  }
  s.resize(length);
  text.swap(s);
}

bool is_nfc(std::u32string_view text) {
  if (!may_change_under_nfc(text)) return true;
  // The flag only says that text may change, so the answer comes from normalizing a copy and
  // comparing.
  std::u32string copy(text);
  to_nfc(copy);
  return copy == text;
}

}  // namespace pellora::url::detail::unicode
