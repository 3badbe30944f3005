#pragma once
// Who is calling the bridge, from what the engine reports: the Origin header it set from the
// calling frame's own origin, and the address of the document the caller's web view shows.
#include <optional>
#include <string_view>

#include "base/result.h"
#include "platform/acl/admission.h"

namespace pellora::platform::bridge {

// Fails for a missing, unreadable or opaque ("null") origin: such a caller may not call at all.
// An origin on the local content scheme is local only while the web view shows a local document
// of the same host; a frame of another origin carries its own origin and is remote. A remote
// caller is known by its web view's address when it comes from that document's origin, and by
// its origin alone otherwise.
Result<acl::Origin> caller_origin(std::string_view origin_header,
                                  std::optional<std::string_view> view_address);

}  // namespace pellora::platform::bridge
