#include "shell/setup.h"

#include <optional>
#include <utility>

#include "base/path_text.h"
#include "qel_update/install_on_exit.h"
#include "qel_update/status_command.h"
#include "qel_update/update_task.h"
#include "shell/first_run.h"
#include "shell/hosts.h"
#include "shell/link_routing.h"
#include "shell/main_window_policy.h"
#include "shell/menu_model.h"
#include "shell/preconnect.h"
#include "shell/signin_popup.h"

namespace pellora::shell {
UpdateHooks real_update_hooks() {
  UpdateHooks hooks;
  hooks.start_update_task = [](platform::App& app) { qel_update::start_update_task(app); };
  hooks.install_on_exit = [](platform::App& app) { qel_update::install_on_exit(app); };
  hooks.commands = qel_update::commands();
  return hooks;
}

std::string missing_main_message(const platform::ShellConfig& config) {
  return config.source_file + " declares no window labelled \"main\"";
}

namespace {

// Once a window-state file exists, the saved state decides whether the window is maximized.
void leave_maximized_to_saved_state(platform::App& app, platform::WindowEntry& entry) {
  if (!entry.maximized) return;
  if (std::optional<std::string> dir = platform::app_config_dir(app)) {
    if (file_present(base::join_path(*dir, WINDOW_STATE_FILE))) entry.maximized = false;
  }
}

// The main window from its entry, with the web-content policy that `app_url` calls for.
platform::WindowBuilder main_window_builder(platform::App& app, platform::WindowEntry entry,
                                            const std::optional<url::Url>& app_url,
                                            const std::vector<std::string>& backend_hosts) {
  platform::WindowBuilder builder;
  builder.entry = std::move(entry);

  builder.on_navigation = make_main_navigation_handler(app_url);
  builder.on_navigation_refused = make_main_navigation_refused_handler(app, app_url);

  // Without the remote application, pop-ups, page links and permissions keep the facility's
  // default treatment.
  if (app_url) {
    builder.on_new_window = make_main_new_window_handler(app, app_url);
    if (std::string hints = preconnect_script(*app_url, backend_hosts); !hints.empty()) {
      builder.main_frame_scripts.push_back(std::move(hints));
    }
    builder.main_frame_scripts.push_back(link_routing_script(*app_url));
    builder.on_permission = make_main_permission_handler(app_url);
  }
  return builder;
}

}  // namespace

Status run_setup(platform::App& app, bool has_updater, const std::string& product_name,
                 const UpdateHooks& hooks, const std::vector<std::string>& backend_hosts) {
  const platform::ShellConfig& config = platform::config(app);

  // The application submenu is labelled with the product name.
  const std::string menu_label = product_name;

  // The first entry labelled exactly "main"; the sequence changes only its own copy.
  const platform::WindowEntry* configured =
      platform::find_window_entry(config, platform::MAIN_WINDOW_LABEL);
  if (!configured) return fail(missing_main_message(config));
  platform::WindowEntry entry = *configured;

  const platform::WindowEntry configured_entry = entry;
  leave_maximized_to_saved_state(app, entry);

  // `app_url` comes from the configured start address, before the first-run page may replace it.
  const std::optional<url::Url> app_url = app_url_from(entry);

  // On the very first start the launch page replaces the start address.
  if (app_url) run_first_run_step(app, entry, *app_url);

  if (Status built = platform::build_window(
          app, main_window_builder(app, std::move(entry), app_url, backend_hosts));
      !built) {
    return built;
  }

  if (Status menu = platform::set_app_menu(app, app_menu(menu_label, app_url.has_value())); !menu) {
    return menu;
  }

  // Home and Reload need the application address.
  if (app_url) platform::on_menu_event(app, make_menu_handler(*app_url));

  // A second start while the user has closed the main window and a sign-in pop-up stayed open
  // builds it again, at its configured address: never the launch page a second time.
  platform::on_main_window_missing(app, [configured_entry, app_url,
                                         backend_hosts](platform::App& running) {
    platform::WindowEntry again = configured_entry;
    leave_maximized_to_saved_state(running, again);
    ignore_failure(platform::build_window(running, main_window_builder(running, again, app_url,
                                                                       backend_hosts)),
                   "building the main window again");
  });

  // The update thread starts only once the main window and the menu exist.
  if (has_updater && hooks.start_update_task) hooks.start_update_task(app);

  return ok();
}

}  // namespace pellora::shell
