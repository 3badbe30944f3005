#include "platform/win32/webview2/runtime_missing.h"

#include <windows.h>

#include <shellapi.h>

#include "platform/win32/wide_text.h"

namespace pellora::platform::win32::webview2 {

void tell_runtime_missing(std::string_view product_name) {
  std::wstring title = to_wide(product_name);
  std::wstring text = title +
                      L" needs the Microsoft Edge WebView2 Runtime, which is not installed on "
                      L"this computer.\n\nOpen its download page in your browser?";
  int answer =
      MessageBoxW(nullptr, text.c_str(), title.c_str(), MB_YESNO | MB_ICONERROR | MB_SETFOREGROUND);
  if (answer == IDYES) {
    ShellExecuteW(nullptr, L"open", kRuntimeDownloadPage, nullptr, nullptr, SW_SHOWNORMAL);
  }
}

std::optional<RuntimeInstall> require_installed_runtime(std::string_view product_name) {
  auto install = find_installed_runtime(read_runtime_overrides());
  if (!install) tell_runtime_missing(product_name);
  return install;
}

}  // namespace pellora::platform::win32::webview2
