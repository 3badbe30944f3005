// The commands the desktop backends leave out, for the same reasons on each desktop.
#include "platform/bridge/backend.h"

namespace pellora::platform::bridge {

std::vector<std::string> desktop_unsupported_commands() {
  return {
      // No tray icon, no page-built menus, no image objects and no resource table in this build.
      "plugin:tray|*",
      "plugin:image|*",
      "plugin:menu|*",
      "plugin:resources|*",
      // This build is not a packaged bundle of a known kind.
      "plugin:app|bundle_type",
      // The app-level events these subscribe to do not exist on this desktop.
      "plugin:app|register_listener",
      "plugin:app|remove_listener",
      // Dragging needs the button press the web engine keeps to itself; the other two name parts of
      // mobile systems.
      "plugin:window|start_dragging",
      "plugin:window|activity_name",
      "plugin:window|scene_identifier",
  };
}

}  // namespace pellora::platform::bridge
