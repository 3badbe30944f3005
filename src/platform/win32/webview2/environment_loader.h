#pragma once
// Creates a WebView2 environment through the installed runtime's own client DLL, the way the
// runtime expects to be started: no loader library of Microsoft's in between.
#include <functional>
#include <string>

#include "base/result.h"
#include "platform/win32/webview2/com_object.h"
#include "platform/win32/webview2/environment_options.h"
#include "platform/win32/webview2/runtime_locator.h"

namespace pellora::platform::win32::webview2 {

// Called on the creating thread's message loop with the environment (a reference the callee may
// keep) or the failure.
using EnvironmentReady = std::function<void(Result<ComRef<api::ICoreWebView2Environment>>)>;

// Starts creating the environment; the runtime's entry is tried once more after a failure. A
// failure to start is returned here; a failure of the runtime to create it arrives through
// `ready`.
Status create_environment(const RuntimeInstall& install, const EnvironmentSettings& settings,
                          EnvironmentReady ready);

}  // namespace pellora::platform::win32::webview2
