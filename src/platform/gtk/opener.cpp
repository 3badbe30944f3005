// The URL opener: addresses go to the system's default handler through GIO, never through a
// command line, and its page script turns new-window link clicks into open requests. Which
// addresses go, and when a page may start it, the core decides (core/opener.cpp).
#include <cstdint>
#include <string>

#include "platform/gtk/gtk_app.h"
#include "platform/opener/page_script.h"

namespace pellora::platform {

std::int64_t native::monotonic_microseconds() { return g_get_monotonic_time(); }

Status native::open_with_default_handler(App&, const std::string& address) {
  g_autoptr(GError) error = nullptr;
  if (!g_app_info_launch_default_for_uri(address.c_str(), nullptr, &error)) {
    return fail(error ? error->message : "the default handler could not be started");
  }
  return ok();
}

namespace gtk {

void add_opener_script(WebKitUserContentManager* manager) {
  g_autoptr(WebKitUserScript) script =
      webkit_user_script_new(opener::page_script().c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
}

}  // namespace gtk
}  // namespace pellora::platform
