#pragma once
// Small files of the user's (window state, site answers). Reading never blocks and takes only a
// regular file of sane size; replacing writes a temporary file in the same folder, flushes it to
// disk and renames it over the old one, so a crash leaves either the old or the new file, never
// half of one. Paths are UTF-8 text (base/path_text.h).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace pellora::base {

// The file's bytes; nothing for a missing or unreadable file, for anything but a regular file (a
// FIFO or a device in its place is never waited on) and for one larger than `max_size`, also when
// it grows past that while being read.
std::optional<std::string> read_small_file(const std::string& file, std::size_t max_size);

// Missing folders are created. On failure the old file is untouched, no temporary file is left
// behind, and the error says what failed. Temporary files of `file` that earlier writes left
// behind (a crash mid-write) are removed once they are a minute old.
Status replace_file(const std::string& file, std::string_view text);

// Temporary files of replace_file are named "<file name>.XXXXXX" (six letters or digits).
inline constexpr std::size_t TEMPORARY_SUFFIX_LENGTH = 6;
// Whether `name` (a name in the file's folder) is one of those temporary files of `file_name`.
bool is_temporary_of(std::string_view name, std::string_view file_name);
// The first step of replace_file on every system: makes the file's folder ("." for a bare name)
// and removes the temporary files of earlier writes there that a crash left behind, once they are
// old enough that no write can still be making them. The folder, or why it cannot be made.
Result<std::string> prepare_folder_of(const std::string& file);

}  // namespace pellora::base
