#pragma once
// Starting an installer held in memory: it is written to a new private file and run as a detached
// process with an argument list, never through a shell command line.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"

namespace pellora::platform::updater {

// Writes the bytes to a new file in the temporary folder ($TMPDIR, else /tmp) with mode 0700 and
// starts it in its own session, not waited for. Fails with a message when the file cannot be
// written or the program cannot be started (the file is then removed).
Status launch_detached(std::span<const std::uint8_t> program, const std::vector<std::string>& args);

}  // namespace pellora::platform::updater
