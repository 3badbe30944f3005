#include "platform/acl/scope.h"
#include "platform/bridge/core_commands.h"

namespace pellora::platform::bridge {

FacilityHandler opener_facility() {
  return [](App& app, FacilityCall call, Reply reply) {
    if (call.command != "open_url") return reply(fail(not_found(call.identifier)));
    auto address = string_arg(call.args, "url");
    if (!address) return reply(fail(address.error()));
    auto parsed = url::parse(*address);
    if (!parsed || !acl::scope_admits(call.scope, *parsed)) {
      return reply(fail("Not allowed to open url " + *address));
    }
    // Hand over the parsed serialisation, so the handler gets exactly what the scope judged.
    auto opened = open_url(app, parsed->href());
    if (!opened) return reply(fail(opened.error()));
    reply(nlohmann::json());
  };
}

}  // namespace pellora::platform::bridge
