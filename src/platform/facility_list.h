#pragma once
// The facilities of an application's script bridge that need no window: those every application
// has (app, path) and those its builder registered (opener, http). make_bridge adds the event
// facility and the backend's window and web-view commands.
#include <map>
#include <string>

#include "platform/app.h"
#include "platform/app_functions.h"
#include "platform/bridge/dispatch.h"

namespace pellora::platform {

using FacilityTable = std::map<std::string, bridge::FacilityCommands, std::less<>>;

FacilityTable facility_list(const AppBuilder& registered, const AppFunctions& app);

}  // namespace pellora::platform
