#pragma once
// Facility commands whose answers need no window: the app facility's queries, the path
// facility, the URL opener, and the facilities this platform does not provide.
#include "platform/bridge/dispatch.h"

namespace pellora::platform::bridge {

FacilityHandler app_facility();
FacilityHandler path_facility();
// Opens an address with the system's default handler when the call's scope admits it.
FacilityHandler opener_facility();
// Every command of the facility answers that this platform does not provide it.
FacilityHandler unsupported_facility();

}  // namespace pellora::platform::bridge
