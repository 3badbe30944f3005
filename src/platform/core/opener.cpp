// The URL opener, the same on every backend: a page may start the default handler only as its
// circumstances allow, and only for the addresses the opener is for.
#include "platform/core/native.h"
#include "platform/loop_thread.h"
#include "platform/opener/address_rule.h"

namespace pellora::platform {

Status open_url(App& app, std::string_view address) {
  check_loop_thread("open_url");
  if (address.empty()) return fail("no address to open");
  if (Status gate = opener::gate_launch(app.launch_context, native::monotonic_microseconds(),
                                        app.last_unprompted_launch, app.consumed_activation);
      !gate) {
    return gate;
  }
  auto target = opener::address_to_open(address);
  if (!target) return fail(target.error());
  return native::open_with_default_handler(app, *target);
}

}  // namespace pellora::platform
