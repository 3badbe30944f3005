#pragma once
// Punycode (RFC 3492), the encoding of "xn--" labels, with the parameters IDNA uses.
#include <string>
#include <string_view>

namespace pellora::url::detail::punycode {

// Decodes the part of a label after "xn--". Digits may be upper or lower case. Fails on a
// character that is neither a basic code point before the last delimiter nor a digit, on overflow,
// and on a result outside the Unicode scalar values.
bool decode(std::string_view input, std::u32string& out);

// Appends the encoding of a label (without "xn--") to out. Fails only on overflow.
bool encode(std::u32string_view input, std::string& out);

}  // namespace pellora::url::detail::punycode
