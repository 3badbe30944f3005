#pragma once
// The program's own icon resource as an RGBA image, the default icon of windows given none.
// Windows only: the program's resources are built in there (cmake/windows_resources.cmake).
#include <optional>

#include "platform/config.h"

namespace pellora::platform {

// Resource id of the program's icon group: the id Windows itself uses for the application icon.
inline constexpr int PROGRAM_ICON_ID = 32512;

// Loads icon group `resource_id` of this module at the system's large-icon size. Absent, and
// nothing reported, when the resource is missing, cannot be read or holds only a mask.
std::optional<RgbaImage> load_module_icon(int resource_id = PROGRAM_ICON_ID);

}  // namespace pellora::platform
