#include "platform/bridge/core_commands.h"

namespace pellora::platform::bridge {

FacilityHandler app_facility() {
  return [](App& app, FacilityCall call, Reply reply) {
    const ShellConfig& cfg = config(app);
    if (call.command == "version") return reply(nlohmann::json(package_version(app)));
    // The platform layer is built with the program, so it carries the program's version.
    if (call.command == "platform_version") return reply(nlohmann::json(package_version(app)));
    if (call.command == "name") {
      return reply(nlohmann::json(cfg.display_name.value_or(cfg.identifier)));
    }
    if (call.command == "identifier") return reply(nlohmann::json(cfg.identifier));
    if (call.command == "supports_multiple_windows") return reply(nlohmann::json(true));
    // bundle_type: this build is not a packaged bundle of a known kind. register_listener and
    // remove_listener: the app-level events they subscribe to do not exist on this desktop.
    if (call.command == "bundle_type" || call.command == "register_listener" ||
        call.command == "remove_listener") {
      return reply(fail(not_supported(call.identifier)));
    }
    reply(fail(not_found(call.identifier)));
  };
}

FacilityHandler unsupported_facility() {
  return [](App&, FacilityCall call, Reply reply) { reply(fail(not_supported(call.identifier))); };
}

}  // namespace pellora::platform::bridge
