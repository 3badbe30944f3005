#pragma once
// A mail address handed to the desktop's mail client comes from web content, and some mail
// clients read header fields of a "mailto:" address as instructions to attach local files.
#include <string>
#include <string_view>

namespace pellora::platform::opener {

// The address without its file-naming header fields ("attach", "attachment", in any letter case
// and however percent-encoded); every other field and the rest of the address stay byte for byte.
// Addresses that are not "mailto:" come back unchanged.
std::string without_file_fields(std::string_view address);

}  // namespace pellora::platform::opener
