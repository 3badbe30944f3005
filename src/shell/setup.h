#pragma once
// The setup sequence: runs once when the event loop is ready and brings the main window into
// being with the web-content policy, the application menu and the update task attached.
#include <functional>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/app.h"
#include "platform/config.h"

namespace pellora::shell {

// The self-update's attachment points. The program uses the real ones (real_update_hooks); tests of
// the assembly substitute recorders so no update thread or installer ever starts.
struct UpdateHooks {
  std::function<void(platform::App&)> start_update_task;
  std::function<void(platform::App&)> install_on_exit;
  platform::CommandTable commands;  // the self-update's bridge commands
};
UpdateHooks real_update_hooks();

// "<source file> declares no window labelled "main"".
std::string missing_main_message(const platform::ShellConfig& config);

// In order: the menu label, the "main" entry, the maximized adjustment, `app_url`, first
// run, the window builder and its handlers (with the updater, the report of the page's load that
// the first update check waits for), the window, the menu and its handler, the update task;
// and what a second start does when the main window has been closed (it is built again). Fails when
// there is no "main" entry, or when the window or the menu cannot be built.
// `backend_hosts`: the application's back ends, which the main window connects to early.
Status run_setup(platform::App& app, bool has_updater, const std::string& product_name,
                 const UpdateHooks& hooks, const std::vector<std::string>& backend_hosts = {});

}  // namespace pellora::shell
