#pragma once
// Starting a verified installer, never through a shell command line.
//
// Linux: the bytes go into a sealed anonymous memory file, started as a detached process in its
// own session. Nothing is written to disk, so a temporary folder mounted noexec does not matter,
// and nothing is left behind. Install mode "passive" passes "--passive", "quiet" passes
// "--quiet", "basicUi" nothing; the call returns once the installer runs.
//
// Windows: the bytes go to a new file with an unpredictable name in the user's temporary folder,
// started with the arguments of its kind and mode (installer_command.h); then the process ends
// with status 0, since the installer replaces the running program. The call returns only on
// failure.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/result.h"

namespace pellora::platform::updater {

// Fails with a message when the installer cannot be written or started.
Status start_installer(std::span<const std::uint8_t> program, std::string_view install_mode);

// Windows only: removes the installers earlier updates left in the user's temporary folder (an
// installer cannot delete its own file while it runs). Only names of the form this updater writes
// are touched, and a file still in use stays. Returns how many were removed.
std::size_t remove_leftover_installers();

}  // namespace pellora::platform::updater
