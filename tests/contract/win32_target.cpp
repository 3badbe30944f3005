// The Win32 backend under Wine, with the simulated WebView2 runtime installed in the prefix for
// this process; configuration lives in the prefix's roaming application-data folder.
#include <shlobj.h>

#include <string>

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

// The runtime numbers its views and records each with the title its window had when the view was
// made: the suite titles such a window with its label. The renderer's end is the runtime's
// failure of kind 1, which it raises at its next look at the commands.
bool pellora::test::end_web_process(platform::App&, std::string_view label) {
  const std::string made = "create-controller\t";
  const std::string titled = "\t" + log_text(std::string(label));
  std::string view;
  for (const std::string& line : runtime().log_lines()) {
    if (line.starts_with(made) && line.ends_with(titled)) {
      view = line.substr(made.size(), line.size() - made.size() - titled.size());
    }
  }
  if (view.empty()) return false;
  runtime().append_command("process-failed\t" + view + "\t1");
  return true;
}
