// The URL opener: addresses go to the system's default handler through GIO, never through a
// command line, and its page script turns new-window link clicks into open requests.
#include <cstdint>
#include <string>

#include "platform/gtk/gtk_app.h"
#include "platform/gtk/opener_script.h"
#include "platform/loop_thread.h"
#include "platform/opener/mail_address.h"

namespace pellora::platform {

Status open_url(App& app, std::string_view address) {
  check_loop_thread("open_url");
  if (address.empty()) return fail("no address to open");
  if (app.launch_context) {
    const std::int64_t now = g_get_monotonic_time();
    switch (opener::judge_launch(*app.launch_context, now, app.last_unprompted_launch)) {
      case opener::LaunchVerdict::Refuse:
        return fail("the page may not start the default handler now");
      case opener::LaunchVerdict::AllowUnprompted:
        app.last_unprompted_launch = now;
        break;
      case opener::LaunchVerdict::Allow:
        break;
    }
  }
  const std::string uri = opener::without_file_fields(address);
  g_autoptr(GError) error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
    return fail(error ? error->message : "the default handler could not be started");
  }
  return ok();
}

namespace gtk {

// The opener's script is called with the bridge's entry point; the bridge's page script is
// injected ahead of it where the bridge may be called. Elsewhere the script still keeps a
// new-window click from navigating the page, and its request is refused as the bridge would.
std::string opener_page_script() {
  return std::string(LINK_OPENER_JS) + "(" + std::string(bridge::INVOKE_EXPRESSION) +
         " || function () { return Promise.reject(\"not allowed\"); });";
}

}  // namespace gtk
}  // namespace pellora::platform
