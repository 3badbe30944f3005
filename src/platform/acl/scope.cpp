#include "platform/acl/scope.h"

#include "platform/acl/pattern_cache.h"

namespace pellora::platform::acl {
namespace {

enum class EntryMatch { Yes, No, Unreadable };

EntryMatch entry_matches(const nlohmann::json& entry, const url::Url& address) {
  if (!entry.is_object()) return EntryMatch::Unreadable;
  auto it = entry.find("url");
  if (it == entry.end() || !it->is_string()) return EntryMatch::Unreadable;
  auto pattern = compiled_pattern(it->get<std::string>());
  if (!pattern) return EntryMatch::Unreadable;
  return pattern->test(address) ? EntryMatch::Yes : EntryMatch::No;
}

}  // namespace

bool scope_admits(const ResolvedScope& scope, const url::Url& address) {
  // A deny entry that cannot be read refuses everything: it was meant to keep something out and
  // we cannot tell what. An unreadable allow entry admits nothing.
  for (const auto& entry : scope.deny) {
    if (entry_matches(entry, address) != EntryMatch::No) return false;
  }
  for (const auto& entry : scope.allow) {
    if (entry_matches(entry, address) == EntryMatch::Yes) return true;
  }
  return false;
}

}  // namespace pellora::platform::acl
