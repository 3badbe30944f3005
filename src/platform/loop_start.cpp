#include "platform/loop_start.h"

#include <string>
#include <utility>

#include "base/log.h"

namespace pellora::platform {

bool build_configured_windows(App& app, const std::vector<WindowEntry>& windows,
                              const BuildWindow& build) {
  for (const WindowEntry& entry : windows) {
    if (!entry.create) continue;
    WindowBuilder builder;
    builder.entry = entry;
    if (Status status = build(app, std::move(builder)); !status) {
      log_line(std::string(BUILD_FAILURE) + ": " + status.error());
      return false;
    }
  }
  return true;
}

void report_setup_failure(const std::string& reason) {
  log_line(std::string(SETUP_FAILURE) + ": " + reason);
}

}  // namespace pellora::platform
