#pragma once
// Text that came from a server (a reason phrase, a parser's view of a broken document) on its way
// into a log line: the line must stay one line and must not carry a server's raw bytes to the
// terminal, so anything outside printable ASCII is written as "\xNN".
#include <cstddef>
#include <string>
#include <string_view>

namespace pellora::platform::updater {

// Printable ASCII (0x20 to 0x7e) is kept; every other byte becomes "\xNN" with upper-case hex.
// Longer results are cut at `max_bytes` (never inside an escape) and end in "...".
std::string printable(std::string_view text, std::size_t max_bytes = 4096);

}  // namespace pellora::platform::updater
