#pragma once
// A mail address handed to the desktop's mail client comes from web content, and some mail
// clients read header fields of a "mailto:" address as instructions to attach local files.
#include <string>
#include <string_view>

namespace pellora::platform::opener {

// The address as the URL parser serialises it, without its fragment and without its file-naming
// header fields ("attach", "attachment", in any letter case, however percent-encoded and also when
// a NUL byte follows the name) or empty ones; every other field stays as it is. Filtering the
// result again gives it back unchanged. Addresses that are not "mailto:" come back unchanged.
std::string without_file_fields(std::string_view address);

}  // namespace pellora::platform::opener
