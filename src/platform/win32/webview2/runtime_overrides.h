#pragma once
// The overrides Microsoft documents for every WebView2 host, which an administrator or a support
// engineer uses to point the program at another runtime or profile: the environment variables
// WEBVIEW2_BROWSER_EXECUTABLE_FOLDER, WEBVIEW2_USER_DATA_FOLDER,
// WEBVIEW2_RELEASE_CHANNEL_PREFERENCE and WEBVIEW2_CHANNEL_SEARCH_KIND, and the policy values
// BrowserExecutableFolder, ReleaseChannelPreference and ChannelSearchKind under HKLM, then HKCU,
// "Software\Policies\Microsoft\Edge\WebView2\<setting>", whose value name is the program's file
// name ("Pellora.exe") or "*" for every program. The environment wins over a policy, as with
// Microsoft's own loader (measured under Wine: webview2_microsoft_loader_test).
#include <optional>
#include <string>

namespace pellora::platform::win32::webview2 {

struct RuntimeOverrides {
  std::optional<std::wstring> browser_folder;    // a fixed-version runtime's folder, absolute
  std::optional<std::wstring> user_data_folder;  // replaces the program's own
  bool least_stable_first = false;               // Canary, Dev, Beta, then the Runtime
};

// The overrides for this process (its executable's name and folder).
RuntimeOverrides read_runtime_overrides();

}  // namespace pellora::platform::win32::webview2
