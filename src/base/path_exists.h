#pragma once
// Whether something is at a path (base/path_text.h): a file, a folder, or what a link names.
#include <string>

namespace pellora::base {

// False as well when the system cannot tell (a folder on the way that may not be read).
bool path_exists(const std::string& path);

}  // namespace pellora::base
