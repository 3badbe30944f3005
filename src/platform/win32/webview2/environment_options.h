#pragma once
// The options handed to the runtime when the environment is created: our custom schemes (served by
// our web-resource handler, never reaching the network) and the browser's language.
#include <string>
#include <vector>

#include "platform/win32/webview2/com_object.h"

namespace pellora::platform::win32::webview2 {

// The runtime version of the SDK release whose interfaces webview2_api.h declares (1.0.3415), as
// that SDK's own options object reports it.
inline constexpr wchar_t kTargetCompatibleBrowserVersion[] = L"140.0.3415.0";

struct CustomScheme {
  std::wstring name;                          // "pellora"
  bool treat_as_secure = true;                // a secure context, as https is
  bool has_authority = true;                  // "scheme://host/path"
  std::vector<std::wstring> allowed_origins;  // origins whose pages may load it
};

struct EnvironmentSettings {
  std::wstring user_data_folder;
  std::vector<CustomScheme> schemes;
};

// One new options object with one reference, which the caller releases.
api::ICoreWebView2EnvironmentOptions* make_environment_options(
    const std::vector<CustomScheme>& schemes);

}  // namespace pellora::platform::win32::webview2
