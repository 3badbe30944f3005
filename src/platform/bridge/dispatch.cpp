#include "platform/bridge/dispatch.h"

#include <utility>

namespace pellora::platform::bridge {

std::string not_found(std::string_view identifier) {
  return "Command " + std::string(identifier) + " not found";
}

std::string not_supported(std::string_view identifier) {
  return "Command " + std::string(identifier) + " is not supported on this platform";
}

Result<std::string> string_arg(const nlohmann::json& args, std::string_view name) {
  if (!args.is_object()) return fail("missing argument " + std::string(name));
  auto it = args.find(name);
  if (it == args.end()) return fail("missing argument " + std::string(name));
  if (!it->is_string()) return fail("argument " + std::string(name) + " must be a string");
  return it->get<std::string>();
}

void dispatch(App& app, const Dispatcher& dispatcher, Call call, Reply reply) {
  if (dispatcher.table == nullptr) {
    reply(fail(not_found(call.command)));
    return;
  }
  auto admission = acl::admit(*dispatcher.table, call.command, call.caller);
  if (!admission) {
    reply(fail(admission.error()));
    return;
  }
  if (admission->route == acl::Admission::Route::OwnCommand) {
    // The shell's handler declines names it does not know; then nobody answers the call.
    std::optional<Result<nlohmann::json>> answer;
    if (dispatcher.own_commands) answer = dispatcher.own_commands(app, call.command, call.args);
    if (!answer) {
      reply(fail(not_found(call.command)));
      return;
    }
    reply(std::move(*answer));
    return;
  }
  auto it = dispatcher.facilities.find(admission->facility);
  if (it == dispatcher.facilities.end() || admission->command.empty()) {
    reply(fail(not_found(call.command)));
    return;
  }
  FacilityCall facility_call{std::move(call.command), std::move(admission->command),
                             std::move(call.args), std::move(admission->scope),
                             std::move(call.caller)};
  it->second(app, std::move(facility_call), std::move(reply));
}

}  // namespace pellora::platform::bridge
