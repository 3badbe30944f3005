#include "platform/opener/mail_address.h"

#include <array>
#include <cctype>

namespace pellora::platform::opener {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A field name as the mail client will read it: percent-decoded, lower case.
std::string field_name(std::string_view field) {
  std::string name;
  for (std::size_t i = 0; i < field.size() && field[i] != '='; ++i) {
    char c = field[i];
    if (c == '%' && i + 2 < field.size() && hex_value(field[i + 1]) >= 0 &&
        hex_value(field[i + 2]) >= 0) {
      c = static_cast<char>(hex_value(field[i + 1]) * 16 + hex_value(field[i + 2]));
      i += 2;
    }
    name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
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

bool starts_with_mailto(std::string_view address) {
  constexpr std::string_view SCHEME = "mailto:";
  if (address.size() < SCHEME.size()) return false;
  for (std::size_t i = 0; i < SCHEME.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(address[i])) != SCHEME[i]) return false;
  }
  return true;
}

}  // namespace

std::string without_file_fields(std::string_view address) {
  if (!starts_with_mailto(address)) return std::string(address);
  const std::size_t query = address.find('?');
  if (query == std::string_view::npos) return std::string(address);
  const std::size_t fragment = address.find('#', query);
  const std::string_view fields =
      address.substr(query + 1, fragment == std::string_view::npos ? std::string_view::npos
                                                                   : fragment - query - 1);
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
  std::string result(address.substr(0, query));
  if (!kept.empty()) result += "?" + kept;
  if (fragment != std::string_view::npos) result += address.substr(fragment);
  return result;
}

}  // namespace pellora::platform::opener
