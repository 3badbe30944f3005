#pragma once
// Which addresses the URL opener hands to the system's default handler. The opener exists for the
// user's browser and mail client: every caller (a window's navigation and new-window rules, a
// page's open request admitted by the permission table) hands it https and mailto addresses only.
// Anything else would reach whatever the system runs for it: a file address or a program name is
// started as a program on some desktops, and a custom scheme starts any application that claims
// it.
#include <string>
#include <string_view>

#include "base/result.h"

namespace pellora::platform::opener {

// The text to hand over: the address as the URL parser serialises it, without a mail address's
// file-naming fields. Fails for an empty text, a text that is not an absolute address, and any
// scheme but "https" and "mailto".
Result<std::string> address_to_open(std::string_view address);

}  // namespace pellora::platform::opener
