#pragma once
// The Unicode data of host processing (UTS #46), read from our own tables of one Unicode version
// (idna_tables.inc, written by tools/generate-idna-tables.mjs): the IDNA mapping, the properties
// the bidi and joiner rules read, NFC, and the identifier properties of URL Pattern names.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pellora::url::detail::unicode {

// The Unicode version every table comes from ("17.0.0").
const char* version();

enum class MapKind : std::uint8_t { valid, ignored, disallowed, mapped };

// A code point's entry in the IDNA mapping table. Deviation characters count as valid: the URL
// Standard only uses nontransitional processing, which keeps them.
struct Mapping {
  MapKind kind = MapKind::valid;
  const char32_t* text = nullptr;  // mapped: the replacement
  std::size_t size = 0;
  char32_t single = 0;  // mapped to one code point: it (text points here then)
};
Mapping idna_mapping(char32_t cp);

enum class Bidi : std::uint8_t { L, R, AL, AN, EN, ES, CS, ET, ON, BN, NSM, other };
enum class Joining : std::uint8_t { U, D, L, R, T, C };

struct Properties {
  std::uint16_t bits = 0;
  Bidi bidi() const { return static_cast<Bidi>(bits & 15); }
  Joining joining() const { return static_cast<Joining>((bits >> 4) & 7); }
  bool is_mark() const { return (bits >> 7) & 1; }    // General_Category=Mark
  bool is_virama() const { return (bits >> 8) & 1; }  // Canonical_Combining_Class=Virama
  bool may_change_under_nfc() const { return (bits >> 9) & 1; }
  bool is_id_start() const { return (bits >> 10) & 1; }
  bool is_id_continue() const { return (bits >> 11) & 1; }
};
Properties properties(char32_t cp);

// Puts text into Normalization Form C, in place. Code points above U+10FFFF and surrogates are
// left as they are.
void to_nfc(std::u32string& text);
bool is_nfc(std::u32string_view text);

}  // namespace pellora::url::detail::unicode
