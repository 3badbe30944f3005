#pragma once
// Facility commands whose answers need no window: the app facility's queries, the path
// facility and the URL opener.
#include "platform/app_functions.h"
#include "platform/bridge/dispatch.h"

namespace pellora::platform::bridge {

FacilityCommands app_facility(const AppFunctions& app);
FacilityCommands path_facility(const AppFunctions& app);
// Opens an address with the system's default handler when the call's scope admits it.
FacilityCommands opener_facility(const AppFunctions& app);

}  // namespace pellora::platform::bridge
