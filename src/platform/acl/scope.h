#pragma once
// URL scopes of the facilities that reach addresses (HTTP requests, the URL opener): an address is
// admitted when it matches at least one allow entry and no deny entry. Every entry is an object
// {"url": <URL pattern>}.
#include <string_view>

#include "platform/acl/admission.h"
#include "url/url.h"

namespace pellora::platform::acl {

bool scope_admits(const ResolvedScope& scope, const url::Url& address);

}  // namespace pellora::platform::acl
