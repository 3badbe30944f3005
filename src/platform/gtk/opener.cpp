// The URL opener: addresses go to the system's default handler through GIO, never through a
// command line, and its page script turns new-window link clicks into open requests.
#include <cstdint>
#include <string>

#include "platform/gtk/gtk_app.h"
#include "platform/loop_thread.h"
#include "platform/opener/launch_gate.h"
#include "platform/opener/mail_address.h"
#include "platform/opener/page_script.h"

namespace pellora::platform {

Status open_url(App& app, std::string_view address) {
  check_loop_thread("open_url");
  if (address.empty()) return fail("no address to open");
  if (Status gate = opener::gate_launch(app.launch_context, g_get_monotonic_time(),
                                        app.last_unprompted_launch, app.consumed_activation);
      !gate) {
    return gate;
  }
  const std::string uri = opener::without_file_fields(address);
  g_autoptr(GError) error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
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
