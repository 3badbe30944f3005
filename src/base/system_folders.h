#pragma once
// Folders the system names for the running process, as UTF-8 paths (base/path_text.h).
#include <optional>
#include <string>

#include "base/result.h"

namespace pellora::base {

// The folder for temporary files; unset when the system names none that exists.
std::optional<std::string> temp_folder();

// The process's current folder, or the system's reason it cannot be read.
Result<std::string> current_folder();

}  // namespace pellora::base
