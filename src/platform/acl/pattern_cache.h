#pragma once
// Compiled URL patterns of the permission table, by their text. Compiling a pattern costs far more
// than testing an address against it, and the table's patterns never change, so each is compiled
// once per process. Any thread may ask (HTTP redirects are judged on worker threads).
#include <memory>
#include <string_view>

#include "url/url_pattern.h"

namespace pellora::platform::acl {

// The compiled pattern, or null when the text is not a pattern this build understands.
std::shared_ptr<const url::UrlPattern> compiled_pattern(std::string_view text);

}  // namespace pellora::platform::acl
