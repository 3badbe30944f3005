#include "platform/facility_list.h"

#include "platform/bridge/core_commands.h"
#include "platform/http/facility.h"

namespace pellora::platform {

FacilityTable facility_list(const AppBuilder& registered, const AppFunctions& app) {
  FacilityTable facilities;
  facilities["app"] = bridge::app_facility(app);
  facilities["path"] = bridge::path_facility(app);
  if (registered.opener) facilities["opener"] = bridge::opener_facility(app);
  if (registered.http) facilities["http"] = http::http_facility(app.post_task);
  return facilities;
}

}  // namespace pellora::platform
