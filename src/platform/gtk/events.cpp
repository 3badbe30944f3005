// Events sent to a window label. Delivery into the pages belongs to the script bridge; until it
// is wired here, an event is only carried to the event loop and goes no further.
#include "platform/gtk/gtk_app.h"

namespace pellora::platform {

Status emit_to(App& app, std::string_view label, std::string_view event,
               const nlohmann::json& payload) {
  // Callers may be on any thread; windows are only looked at on the event loop.
  std::string target(label), name(event), body = payload.dump();
  if (!post_task(app, [target, name, body](App&) {})) {
    return fail("the event loop has ended");
  }
  return ok();
}

namespace gtk {

// The page-side call function of the script bridge, as a script expression. "null" keeps the
// page scripts that need the bridge inactive.
std::string bridge_invoke_expression() { return "null"; }

}  // namespace gtk
}  // namespace pellora::platform
