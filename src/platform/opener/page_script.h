#pragma once
// The URL opener's page script as every backend injects it into the frames of its windows.
#include <string>

namespace pellora::platform::opener {

// The link handling of link_opener.js, called with the bridge's entry point. Where the bridge's
// page script is not injected (a frame the permission table cannot admit), the script still keeps
// a new-window click from navigating the page, and its request is refused as the bridge would.
std::string page_script();

}  // namespace pellora::platform::opener
