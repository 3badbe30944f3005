#pragma once
// File names for what the user downloads: a server may suggest a name longer than the file system
// keeps (a page title in a script of three bytes a character), which would fail the whole save.
#include <cstddef>
#include <string>
#include <string_view>

namespace pellora::platform::downloads {

// What most file systems keep of one name, in bytes.
inline constexpr std::size_t MAX_NAME_BYTES = 255;

// `name` cut to at most `max_bytes` bytes (UTF-8): the end of the part before the extension
// goes, never part of a character, and the extension (from the last dot) stays whole. A name
// whose extension leaves no room for a character before it is cut from its end instead. A name
// that fits comes back as it is.
std::string fit_file_name(std::string_view name, std::size_t max_bytes = MAX_NAME_BYTES);

}  // namespace pellora::platform::downloads
