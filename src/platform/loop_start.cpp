#include "platform/loop_start.h"

#include <cstdio>
#include <string>
#include <utility>

namespace pellora::platform {

bool build_configured_windows(App& app, const std::vector<WindowEntry>& windows,
                              const BuildWindow& build) {
  for (const WindowEntry& entry : windows) {
    if (!entry.create) continue;
    WindowBuilder builder;
    builder.entry = entry;
    if (Status status = build(app, std::move(builder)); !status) {
      std::fprintf(stderr, "%s: %s\n", std::string(BUILD_FAILURE).c_str(), status.error().c_str());
      return false;
    }
  }
  return true;
}

void report_setup_failure(const std::string& reason) {
  std::fprintf(stderr, "%s: %s\n", std::string(SETUP_FAILURE).c_str(), reason.c_str());
  std::fflush(stderr);
}

}  // namespace pellora::platform
