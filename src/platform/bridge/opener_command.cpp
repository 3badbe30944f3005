#include "platform/acl/scope.h"
#include "platform/bridge/core_commands.h"

namespace pellora::platform::bridge {

FacilityCommands opener_facility(const AppFunctions& functions) {
  return {
      {"open_url", answer_now([open_url = functions.open_url](
                                  App& app, const FacilityCall& call) -> Result<nlohmann::json> {
         auto address = string_arg(call.args, "url");
         if (!address) return address.failure();
         auto parsed = url::parse(*address);
         if (!parsed || !acl::scope_admits(call.scope, *parsed)) {
           return fail("Not allowed to open url " + *address, ErrorKind::NotAllowed);
         }
         // Hand over the parsed serialisation, so the handler gets exactly what the scope
         // judged.
         auto opened = open_url(app, parsed->href());
         if (!opened) return opened.failure();
         return nlohmann::json();
       })}};
}

}  // namespace pellora::platform::bridge
