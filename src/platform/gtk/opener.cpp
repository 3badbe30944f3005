// The URL opener: addresses go to the system's default handler through GIO, never through a
// command line.
#include <cstdint>
#include <string>

#include "platform/gtk/gtk_app.h"
#include "platform/loop_thread.h"
#include "platform/opener/launch_gate.h"
#include "platform/opener/mail_address.h"

namespace pellora::platform {

Status open_url(App& app, std::string_view address) {
  check_loop_thread("open_url");
  if (address.empty()) return fail("no address to open");
  if (Status gate = opener::gate_launch(app.launch_context, g_get_monotonic_time(),
                                        app.last_unprompted_launch);
      !gate) {
    return gate;
  }
  const std::string uri = opener::without_file_fields(address);
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
    std::string text = error ? error->message : "the default handler could not be started";
    if (error) g_error_free(error);
    return fail(text);
  }
  return ok();
}

}  // namespace pellora::platform
