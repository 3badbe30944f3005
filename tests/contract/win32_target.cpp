// The Win32 backend under Wine, with the simulated WebView2 runtime installed in the prefix for
// this process; configuration lives in the prefix's roaming application-data folder.
#include <shlobj.h>

#include "contract_target.h"
#include "runtime_fixture.h"

std::filesystem::path pellora::test::prepare_backend(std::string_view) {
  static RuntimeFixture runtime;  // until the process ends, as the application does
  runtime.install({});
  PWSTR roaming = nullptr;
  SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &roaming);
  std::filesystem::path folder = roaming ? roaming : L"";
  CoTaskMemFree(roaming);
  return folder;
}
