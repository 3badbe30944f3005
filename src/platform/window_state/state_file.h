#pragma once
// The window-state file: one JSON object whose members are window labels, each mapping to the
// ten members of WindowGeometry in a fixed order, written with two-space indentation.
#include <cstddef>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/window_state/geometry.h"

namespace pellora::platform::window_state {

inline constexpr std::string_view WINDOW_STATE_FILE_NAME = ".window-state.json";

// A state file holds a handful of windows in well under a kilobyte; anything past this is not ours.
inline constexpr std::size_t MAX_WINDOW_STATE_FILE_SIZE = 1024 * 1024;

// Reads the entries of a state document. Never fails: a document that cannot be parsed, or is not
// an object, holds no entries; an entry that is not an object, misses a member, has a member of the
// wrong type or a number outside its range is skipped on its own, and the other entries still
// count. Members that are not ours are ignored. "signin-" labels are dropped.
WindowStates parse_window_states(std::string_view text);

// The document for the entries, "signin-" labels left out. Labels that are not valid UTF-8 have
// the bad bytes replaced rather than failing the whole save.
std::string serialize_window_states(const WindowStates& states);

// A missing, unreadable, empty, truncated or malformed file reads as no entries: the windows then
// open as configured. So does anything but a regular file of at most MAX_WINDOW_STATE_FILE_SIZE
// bytes (a FIFO in its place is never waited on).
WindowStates read_window_state_file(const std::string& file);

// Replaces the file with the document for the entries, all at once (replace_file: the old or the
// new file survives a crash, never half of one; stale temporary files of earlier saves go).
Status write_window_state_file(const std::string& file, const WindowStates& states);

}  // namespace pellora::platform::window_state
