#pragma once
// The release a signature is for. The release tool writes "version:V platform:K1,K2 file:NAME" as
// the signature's trusted comment, which the signature covers; the feed around it is not signed,
// so whoever can change the feed could otherwise announce an old signed installer as a new one.
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace pellora::platform::updater {

// Succeeds when the comment names exactly the feed's version text and a platform list that holds
// the feed entry's key (platform_key; empty for an entry at the top level of the feed, which
// counts when the list holds any of own_keys, the keys this program looks for).
Status check_release_comment(std::string_view trusted_comment, std::string_view version,
                             std::string_view platform_key,
                             std::span<const std::string> own_keys);

}  // namespace pellora::platform::updater
