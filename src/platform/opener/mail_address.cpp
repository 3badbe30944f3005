#include "platform/opener/mail_address.h"

#include <array>
#include <optional>

#include "url/percent_encoding.h"
#include "url/url.h"

namespace pellora::platform::opener {
namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// A field name as a mail client reads it: percent-decoded once, lower case, and ended by the first
// NUL byte, since a client that keeps its fields in C strings stops there ("attach%00x" is
// "attach" to it).
std::string field_name(std::string_view field) {
  std::string name = url::percent_decode(field.substr(0, field.find('=')));
  if (const std::size_t nul = name.find('\0'); nul != std::string::npos) name.resize(nul);
  for (char& c : name) c = ascii_lower(c);
  return name;
}

bool names_a_file(std::string_view field) {
  static constexpr std::array<std::string_view, 2> FILE_FIELDS = {"attach", "attachment"};
  const std::string name = field_name(field);
  for (std::string_view file_field : FILE_FIELDS) {
    if (name == file_field) return true;
  }
  return false;
}

// The query's fields without the file-naming ones and without empty ones; nullopt when none stay.
std::optional<std::string> kept_fields(std::string_view fields) {
  std::string kept;
  std::size_t start = 0;
  while (start <= fields.size()) {
    std::size_t end = fields.find('&', start);
    if (end == std::string_view::npos) end = fields.size();
    const std::string_view field = fields.substr(start, end - start);
    if (!field.empty() && !names_a_file(field)) {
      if (!kept.empty()) kept += '&';
      kept += field;
    }
    start = end + 1;
  }
  if (kept.empty()) return std::nullopt;
  return kept;
}

}  // namespace

std::string without_file_fields(std::string_view address) {
  // Parsed once, so the split into address, fields and fragment is the one every URL reader makes;
  // a client then sees exactly the serialisation filtered here.
  auto parsed = url::parse(address);
  if (!parsed || parsed->scheme() != "mailto") return std::string(address);
  url::Url mail = std::move(*parsed);
  // A mail address has no use for a fragment, and some clients read fields in it too.
  mail.set_fragment(std::nullopt);
  if (mail.query()) mail.set_query(kept_fields(*mail.query()));
  return mail.href();
}

}  // namespace pellora::platform::opener
