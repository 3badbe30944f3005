#pragma once
// Replacing a small file of the user's all at once: written to a temporary file in the same
// folder, flushed to disk and renamed over the old one, so a crash leaves either the old or the new
// file, never half of one.
#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace pellora::platform {

// Missing folders are created. On failure the old file is untouched, no temporary file is left
// behind, and the error says what failed. Temporary files of `file` that earlier writes left
// behind (a crash mid-write) are removed once they are a minute old.
Status replace_file(const std::filesystem::path& file, std::string_view text);

}  // namespace pellora::platform
