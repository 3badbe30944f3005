#pragma once
// Where the web view keeps its profile (cookies, storage, cache): the user's local application
// data, never the roaming folder, which folder redirection may put on a network share where the
// runtime's user data folder must not be.
#include <optional>
#include <string>

#include "platform/app.h"

namespace pellora::platform::win32 {

// "%LOCALAPPDATA%\<identifier>\WebView2". A profile an earlier version left in the configuration
// folder ("%APPDATA%\<identifier>\WebView2") is moved there first, once; when it cannot be moved
// it stays in use where it is, so the user stays signed in. Unset when no folder can be found.
std::optional<std::wstring> web_profile_folder(App& app);

}  // namespace pellora::platform::win32
