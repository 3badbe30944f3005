#include "platform/acl/pattern_cache.h"

#include <map>
#include <mutex>
#include <string>

namespace pellora::platform::acl {

std::shared_ptr<const url::UrlPattern> compiled_pattern(std::string_view text) {
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<const url::UrlPattern>, std::less<>> cache;
  {
    std::lock_guard lock(mutex);
    if (auto it = cache.find(text); it != cache.end()) return it->second;
  }
  // Compiled outside the lock; a second thread compiling the same text stores the same result.
  auto pattern = url::UrlPattern::from_string(text);
  std::shared_ptr<const url::UrlPattern> compiled =
      pattern ? std::make_shared<const url::UrlPattern>(std::move(*pattern)) : nullptr;
  std::lock_guard lock(mutex);
  return cache.try_emplace(std::string(text), std::move(compiled)).first->second;
}

}  // namespace pellora::platform::acl
