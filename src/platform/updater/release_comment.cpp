#include "platform/updater/release_comment.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace pellora::platform::updater {
namespace {

// The value of the one "name:" field among the comment's blank-separated fields; nullopt when the
// field is missing or given twice, since either way the comment does not say one thing.
std::optional<std::string_view> field(std::string_view comment, std::string_view name) {
  std::optional<std::string_view> found;
  std::size_t start = 0;
  while (start < comment.size()) {
    std::size_t end = comment.find_first_of(" \t", start);
    if (end == std::string_view::npos) end = comment.size();
    const std::string_view token = comment.substr(start, end - start);
    if (token.size() > name.size() && token.substr(0, name.size()) == name &&
        token[name.size()] == ':') {
      if (found) return std::nullopt;
      found = token.substr(name.size() + 1);
    }
    start = end + 1;
  }
  return found;
}

std::vector<std::string_view> split_list(std::string_view list) {
  std::vector<std::string_view> items;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(',', start);
    if (end == std::string_view::npos) end = list.size();
    if (end > start) items.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return items;
}

std::string quoted(std::string_view text) { return "`" + std::string(text) + "`"; }

}  // namespace

Status check_release_comment(std::string_view trusted_comment, std::string_view version,
                             std::string_view platform_key,
                             std::span<const std::string> own_keys) {
  const auto signed_version = field(trusted_comment, "version");
  if (!signed_version) {
    return fail("the installer's signature names no single version (trusted comment " +
                quoted(trusted_comment) + "), but the feed announces " + std::string(version));
  }
  if (*signed_version != version) {
    return fail("the installer's signature is for version " + std::string(*signed_version) +
                ", but the feed announces " + std::string(version));
  }
  const auto signed_platforms = field(trusted_comment, "platform");
  const std::string wanted = platform_key.empty() ? "this program's platform"
                                                  : "the platform " + quoted(platform_key);
  if (!signed_platforms) {
    return fail("the installer's signature names no single platform list (trusted comment " +
                quoted(trusted_comment) + "), but the feed's entry is for " + wanted);
  }
  const auto platforms = split_list(*signed_platforms);
  const auto listed = [&](std::string_view key) {
    return std::find(platforms.begin(), platforms.end(), key) != platforms.end();
  };
  const bool matches = platform_key.empty() ? std::any_of(own_keys.begin(), own_keys.end(), listed)
                                            : listed(platform_key);
  if (!matches) {
    return fail("the installer's signature is for the platform " + quoted(*signed_platforms) +
                ", but the feed's entry is for " + wanted);
  }
  return ok();
}

}  // namespace pellora::platform::updater
