#include "platform/bridge/core_commands.h"

namespace pellora::platform::bridge {

FacilityCommands app_facility(const AppFunctions& functions) {
  using nlohmann::json;
  // The platform layer is built with the program, so it carries the program's version.
  const auto version = answer_now(
      [version_of = functions.package_version](App& app, const FacilityCall&) -> Result<json> {
        return json(version_of(app));
      });
  return {
      {"version", version},
      {"platform_version", version},
      {"name",
       answer_now([config = functions.config](App& app, const FacilityCall&) -> Result<json> {
         const ShellConfig& cfg = config(app);
         return json(cfg.display_name.value_or(cfg.identifier));
       })},
      {"identifier",
       answer_now([config = functions.config](App& app, const FacilityCall&) -> Result<json> {
         return json(config(app).identifier);
       })},
      {"supports_multiple_windows",
       answer_now([](App&, const FacilityCall&) -> Result<json> { return json(true); })},
  };
}

}  // namespace pellora::platform::bridge
