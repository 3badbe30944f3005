#pragma once
#include "platform/config.h"
#include "shell/setup.h"

namespace pellora::shell {

struct AppContext;

// The single entry of the shell: creates the context, assembles and builds the application and
// runs the event loop. Returns the process exit status when the loop ends, or at once when the
// start ends before it (the context could not be made, or the build ended the start).
int run();

// Everything of `run` after the context exists: the registrations in their order, the build and
// the event loop. `context` must outlive the call.
int run_application(const AppContext& context, UpdateHooks hooks);

// True when the plugin-settings map has a section named exactly "updater".
bool has_updater_section(const platform::ShellConfig& config);

}  // namespace pellora::shell
