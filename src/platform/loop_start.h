#pragma once
// The first step of every backend's run_event_loop: the configured windows whose "create" flag is
// set are built first, in the configuration's order, so the setup sequence finds them.
#include <functional>
#include <string>
#include <vector>

#include "platform/app.h"

namespace pellora::platform {

// The backend's own build_window; the neutral layer never names a backend's function itself.
using BuildWindow = std::function<Status(App&, WindowBuilder)>;

// Builds each entry of `windows` that asks to be created, with `build`. The first failure is
// reported on standard error (BUILD_FAILURE, ": " and the reason) and ends the step: false.
bool build_configured_windows(App& app, const std::vector<WindowEntry>& windows,
                              const BuildWindow& build);

// Reports the setup hook's failure on standard error (SETUP_FAILURE, ": " and the reason),
// flushed at once: the program ends right after.
void report_setup_failure(const std::string& reason);

}  // namespace pellora::platform
