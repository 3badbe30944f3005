#pragma once
// Where the installed Evergreen WebView2 runtime is. The runtime's installer records its version
// as the "pv" value of its client key, per machine (in the 32-bit registry view on 64-bit Windows,
// or the native view on 32-bit Windows) or per user, and keeps each version in a folder of its own
// that holds the client DLL through which an environment is created.
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/webview2/runtime_overrides.h"

namespace pellora::platform::win32::webview2 {

struct RuntimeInstall {
  std::wstring version;  // "120.0.2210.144"
  std::wstring folder;   // the version's folder
};

// The client DLL of an install, relative to its version folder.
std::wstring client_dll_path(const RuntimeInstall& install);

// The newest install whose client DLL is present, in the first channel that has one (the Runtime,
// then Beta, Dev and Canary, or the other way round when the overrides say so); the fixed-version
// runtime the overrides name instead, when they name one. Unset when there is none.
std::optional<RuntimeInstall> find_installed_runtime(const RuntimeOverrides& overrides = {});

// Parts of a dotted version; unset for anything but one to four dot-separated numbers.
std::optional<std::vector<unsigned>> parse_runtime_version(const std::wstring& text);

}  // namespace pellora::platform::win32::webview2
