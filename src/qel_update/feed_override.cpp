#include "qel_update/feed_override.h"

#include <cstdlib>

namespace pellora::qel_update {

bool is_valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t n;
    char32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      n = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + n >= s.size()) return false;  // the sequence is cut short
    for (std::size_t k = 1; k <= n; ++k) {
      auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not Unicode scalar values.
    if ((n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += n + 1;
  }
  return true;
}

std::optional<std::string> read_feed_variable() {
  const char* value = std::getenv(FEED_VARIABLE);
  if (!value) return std::nullopt;
  return std::string(value);
}

std::optional<Result<url::Url>> feed_override(const std::optional<std::string>& value) {
  if (!value || value->empty() || !is_valid_utf8(*value)) return std::nullopt;
  auto parsed = url::parse(*value);
  if (!parsed) return Result<url::Url>(fail(std::string(FEED_VARIABLE) + ": " + parsed.error()));
  return Result<url::Url>(std::move(*parsed));
}

}  // namespace pellora::qel_update
