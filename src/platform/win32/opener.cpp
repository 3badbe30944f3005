// The URL opener: addresses go to the system's default handler through ShellExecuteW as the file
// to open, never inside a command line. Which addresses go, and when a page may start it, the core
// decides (core/opener.cpp).
#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include <chrono>
#include <string>

#include "platform/win32/wide_text.h"
#include "platform/win32/win32_app.h"

namespace pellora::platform {

std::int64_t native::monotonic_microseconds() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

Status native::open_with_default_handler(App&, const std::string& address) {
  // The address goes as the file to open, never inside a command line.
  const std::wstring target = win32::to_wide(address);
  const auto started = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (started <= 32) {
    return fail("the default handler could not be started (error " + std::to_string(started) + ")");
  }
  return ok();
}

}  // namespace pellora::platform
