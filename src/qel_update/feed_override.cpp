#include "qel_update/feed_override.h"

#include <cstdlib>

#include "url/percent_encoding.h"

namespace pellora::qel_update {

std::optional<std::string> read_feed_variable() {
  const char* value = std::getenv(FEED_VARIABLE);
  if (!value) return std::nullopt;
  return std::string(value);
}

std::optional<Result<url::Url>> feed_override(const std::optional<std::string>& value) {
  if (!value || value->empty() || !url::utf8_is_valid(*value)) return std::nullopt;
  auto parsed = url::parse(*value);
  if (!parsed) return Result<url::Url>(fail(std::string(FEED_VARIABLE) + ": " + parsed.error()));
  return Result<url::Url>(std::move(*parsed));
}

}  // namespace pellora::qel_update
