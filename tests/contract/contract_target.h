#pragma once
// What the window-contract suite needs of the backend it runs against, given by one small file per
// backend: the test process made ready for it (the web runtime, folders of its own) and where the
// backend keeps per-user configuration.
#include <filesystem>
#include <string_view>

namespace pellora::test {

// Called once, before anything else in the test process, with the identifier of the application
// the suite builds (for a backend that is told its configuration folder rather than finding it).
// Returns the folder that the backend joins with the identifier to make the application's
// configuration folder.
std::filesystem::path prepare_backend(std::string_view identifier);

}  // namespace pellora::test
