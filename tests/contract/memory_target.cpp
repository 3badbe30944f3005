// The in-memory toolkit: its loop waits for tasks as a real one does, and its configuration
// folder is one inside the build, shared by the suite's two runs.
#include <string>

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

// It has no page: what reached "the page" is each window command it was asked to run there.
std::optional<pellora::test::ToolkitEdits> pellora::test::toolkit_edits(platform::App& app,
                                                                        std::string_view label) {
  using platform::PredefinedKind;
  ToolkitEdits edits;
  edits.page_ready = platform::memory::find_window(app, label) != nullptr;
  const std::string asked = "run_window_command " + std::string(label) + " ";
  for (const std::string& call : platform::memory::record(app).calls) {
    if (!call.starts_with(asked)) continue;
    for (PredefinedKind kind : EDIT_KINDS) {
      if (call.substr(asked.size()) == platform::default_label(kind)) edits.reached.push_back(kind);
    }
  }
  return edits;
}
