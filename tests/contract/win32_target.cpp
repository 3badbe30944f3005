// The Win32 backend under Wine, with the simulated WebView2 runtime installed in the prefix for
// this process; configuration lives in the prefix's roaming application-data folder.
#include <shlobj.h>

#include <string>
#include <vector>

#include "contract_target.h"
#include "log_text.h"
#include "runtime_fixture.h"

namespace {

pellora::test::RuntimeFixture& runtime() {
  static pellora::test::RuntimeFixture fixture;  // until the process ends, as the application does
  return fixture;
}

}  // namespace

std::filesystem::path pellora::test::prepare_backend(std::string_view) {
  runtime().install({});
  PWSTR roaming = nullptr;
  SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &roaming);
  std::filesystem::path folder = roaming ? roaming : L"";
  CoTaskMemFree(roaming);
  return folder;
}

bool pellora::test::runs_web_processes() { return true; }

namespace {

// The runtime numbers its views and records each with the title its window had when the view was
// made: the suite titles such a window with its label. The number of the last view made for the
// label, or empty.
std::string view_of(const std::vector<std::string>& log, std::string_view label) {
  const std::string made = "create-controller\t";
  const std::string titled = "\t" + pellora::test::log_text(std::string(label));
  std::string view;
  for (const std::string& line : log) {
    if (line.starts_with(made) && line.ends_with(titled)) {
      view = line.substr(made.size(), line.size() - made.size() - titled.size());
    }
  }
  return view;
}

// "ctrl", "ctrl+shift": the modifiers as the runtime writes those held with a key.
std::string modifiers_of(const pellora::platform::Accelerator& keys) {
  std::string text;
  if (keys.primary) text += "ctrl+";
  if (keys.shift) text += "shift+";
  if (keys.alt) text += "alt+";
  return text.empty() ? "-" : text.substr(0, text.size() - 1);
}

}  // namespace

// The renderer's end is the runtime's failure of kind 1, which it raises at its next look at the
// commands.
bool pellora::test::end_web_process(platform::App&, std::string_view label) {
  const std::string view = view_of(runtime().log_lines(), label);
  if (view.empty()) return false;
  runtime().append_command("process-failed\t" + view + "\t1");
  return true;
}

// The runtime runs no page script; it records each key that reached a view's page ("page-key
// <view> <virtual key> <modifiers>"), and an Edit item reaches the page as its shortcut's keys.
std::optional<pellora::test::ToolkitEdits> pellora::test::toolkit_edits(platform::App&,
                                                                        std::string_view label) {
  using platform::PredefinedKind;
  const std::vector<std::string> log = runtime().log_lines();
  const std::string view = view_of(log, label);
  ToolkitEdits edits;
  if (view.empty()) return edits;
  const std::string navigated = "navigated\t" + view + "\t";
  const std::string key = "page-key\t" + view + "\t";
  for (const std::string& line : log) {
    if (line.starts_with(navigated)) edits.page_ready = true;
    if (!line.starts_with(key)) continue;
    for (PredefinedKind kind : EDIT_KINDS) {
      const auto shortcut = platform::predefined_shortcut(kind);
      if (!shortcut || shortcut->accelerator.key.size() != 1) continue;
      const platform::Accelerator& keys = shortcut->accelerator;
      if (line == key + std::to_string(static_cast<int>(keys.key[0])) + "\t" + modifiers_of(keys)) {
        edits.reached.push_back(kind);
      }
    }
  }
  return edits;
}
