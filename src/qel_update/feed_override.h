#pragma once
// The one run-time override of the shell: QEL_UPDATE_FEED replaces the configured feed address.
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "url/url.h"

namespace pellora::qel_update {

inline constexpr const char* FEED_VARIABLE = "QEL_UPDATE_FEED";

// The variable's value as read from the environment; nullopt when it is not set.
std::optional<std::string> read_feed_variable();

// nullopt when the value is absent, empty or not valid UTF-8 (the configured feed stays);
// otherwise the whole value parsed, without trimming of our own, as an absolute URL, or the error
// text "QEL_UPDATE_FEED: " + the URL parser's description.
std::optional<Result<url::Url>> feed_override(const std::optional<std::string>& value);

}  // namespace pellora::qel_update
