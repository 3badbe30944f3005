/*
 * Converts between "&"-joined name=value text and an ordered list of string pairs. Parsing splits
 * on the raw delimiters first and decodes each half afterwards, so an escaped %26 or %3D stays
 * part of the data. Both directions replace ill-formed UTF-8 instead of reporting an error.
 */
#include "url/form_urlencoded.h"

#include "url/percent_encoding.h"

namespace pellora::url {

namespace {

// "+" is a space in this format, then percent-escapes decode; ill-formed UTF-8 becomes U+FFFD.
std::string decode_form_part(std::string_view part) {
  std::string out;
  out.reserve(part.size());
  for (std::size_t i = 0; i < part.size(); ++i) {
    const char c = part[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%' && i + 2 < part.size() && is_ascii_hex(part[i + 1]) &&
               is_ascii_hex(part[i + 2])) {
      // "%41" gives 4 * 16 + 1 = 65, an "A". A "%" without two hex digits after it is kept as it
      // stands.
      out.push_back(static_cast<char>(hex_value(part[i + 1]) * 16 + hex_value(part[i + 2])));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  // Checked only once the whole part is decoded, since one character may be spread over several
  // escapes, as in "%C3%A9".
  if (!utf8_is_valid(out)) out = utf8_sanitize(out);
  return out;
}

void encode_form_part(std::string& out, std::string_view part) {
  // Lone surrogates and other ill-formed input serialise as U+FFFD, as from a scalar value string.
  std::string sanitized;
  if (!utf8_is_valid(part)) {
    sanitized = utf8_sanitize(part);
    part = sanitized;
  }
  for (char c : part) {
    if (c == ' ') {
      out.push_back('+');
    } else {
      append_encoded(out, c, FORM_URLENCODED_SET);
    }
  }
}

}  // namespace

FormPairs parse_form_urlencoded(std::string_view input) {
  FormPairs pairs;
  while (true) {
    const std::size_t amp = input.find('&');
    const std::string_view sequence = input.substr(0, amp);
    if (!sequence.empty()) {
      // Only the first "=" splits: "a=b=c" is the name "a" with the value "b=c".
      const std::size_t eq = sequence.find('=');
      const std::string_view name = sequence.substr(0, eq);
      const std::string_view value =
          eq == std::string_view::npos ? std::string_view() : sequence.substr(eq + 1);
      pairs.emplace_back(decode_form_part(name), decode_form_part(value));
    }
    if (amp == std::string_view::npos) break;
    input.remove_prefix(amp + 1);
  }
  return pairs;
}

std::string serialize_form_urlencoded(const FormPairs& pairs) {
  std::string out;
  for (const auto& [name, value] : pairs) {
    // Each pair writes at least its "=", so out is empty only before the first pair.
    if (!out.empty()) out.push_back('&');
    encode_form_part(out, name);
    out.push_back('=');
    encode_form_part(out, value);
  }
  return out;
}

}  // namespace pellora::url
