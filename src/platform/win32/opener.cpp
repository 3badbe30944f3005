// The URL opener: addresses go to the system's default handler through ShellExecuteW as the file
// to open, never inside a command line, and only for the schemes the shell hands out.
#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include <chrono>
#include <string>

#include "platform/opener/mail_address.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_app.h"
#include "url/url.h"

namespace pellora::platform {

Status open_url(App& app, std::string_view address) {
  if (address.empty()) return fail("no address to open");
  const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  if (Status gate =
          opener::gate_launch(app.launch_context, now.count(), app.last_unprompted_launch,
                              app.consumed_activation);
      !gate) {
    return gate;
  }
  // The system would hand any other scheme, a file path or a program name to whatever claims it;
  // the address is parsed here so only a well-formed https or mailto address reaches it.
  auto parsed = url::parse(address);
  if (!parsed) return fail("not an address that can be opened: " + std::string(address));
  const std::string scheme = parsed->scheme();
  if (scheme != "https" && scheme != "mailto") {
    return fail("only https and mailto addresses are opened, not " + scheme);
  }
  const std::wstring target = win32::to_wide(opener::without_file_fields(parsed->href()));
  const auto started = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (started <= 32) {
    return fail("the default handler could not be started (error " + std::to_string(started) + ")");
  }
  return ok();
}

}  // namespace pellora::platform
