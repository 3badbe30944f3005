#pragma once
// What the window-contract suite needs of the backend it runs against, given by one small file per
// backend: the test process made ready for it (the web runtime, folders of its own) and where the
// backend keeps per-user configuration.
#include <filesystem>

namespace pellora::test {

// Called once, before anything else in the test process. Returns the folder that the backend
// joins with the application identifier to make the application's configuration folder.
std::filesystem::path prepare_backend();

}  // namespace pellora::test
