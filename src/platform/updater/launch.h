#pragma once
// Starting an installer held in memory: its bytes go into an anonymous memory file, which is
// started as a detached process with an argument list, never through a shell command line.
// Nothing is written to disk, so a temporary folder mounted noexec does not matter, and nothing
// is left behind: the memory file goes away when the installer (and what it starts) ends.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"

namespace pellora::platform::updater {

// Starts the program in its own session, not waited for; it is nobody's child once it runs. A
// "#!" script is started too: its interpreter reads it through /dev/fd/N, so for a script the
// memory file's descriptor stays open in the installer (and in what it starts); a binary does not
// get it. The memory file is sealed before the start, so its bytes cannot change after the
// signature check. Fails with a message when the memory file cannot be made or the program
// cannot be started.
Status launch_detached(std::span<const std::uint8_t> program, const std::vector<std::string>& args);

}  // namespace pellora::platform::updater
