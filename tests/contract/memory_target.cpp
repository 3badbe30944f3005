// The in-memory toolkit: its loop waits for tasks as a real one does, and its configuration
// folder is one inside the build, shared by the suite's two runs.
#include "contract_target.h"
#include "memory_platform.h"

std::filesystem::path pellora::test::prepare_backend(std::string_view identifier) {
  const std::filesystem::path home =
      std::filesystem::path(PELLORA_BINARY_DIR) / "window-contract-memory";
  platform::memory::Options& options = platform::memory::next_options();
  options.config_dir = (home / identifier).string();
  options.run_until_quit = true;
  return home;
}

// Its pages run nowhere but in the test's own process.
bool pellora::test::runs_web_processes() { return false; }
bool pellora::test::end_web_process(platform::App&, std::string_view) { return false; }
