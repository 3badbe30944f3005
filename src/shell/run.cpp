#include "shell/run.h"

#include <utility>
#include <variant>

#include "base/log.h"
#include "platform/window_state/filter.h"
#include "shell/context.h"
#include "shell/preconnect.h"
#include "shell/setup.h"

namespace pellora::shell {

bool has_updater_section(const platform::ShellConfig& config) {
  return platform::find_plugin_section(config, "updater") != nullptr;
}

int run_application(const AppContext& context, UpdateHooks hooks) {
  auto builder = platform::make_builder();
  const bool has_updater = has_updater_section(context.config);

  if (has_updater) {
    platform::register_updater(*builder, *platform::find_plugin_section(context.config, "updater"));
  }
  // The shell's own commands are those its modules register; every other name is refused.
  platform::register_command_handler(*builder, hooks.commands);
  platform::register_http(*builder);
  platform::register_opener(*builder);
  // Every window but the sign-in pop-ups, which are numbered anew in each run.
  platform::register_window_state(
      *builder, {std::string(platform::window_state::WINDOW_STATE_FILE_NAME),
                 [](std::string_view label) { return platform::window_state::is_tracked(label); }});
  platform::register_setup(*builder, [has_updater, name = context.package.name, hooks,
                                      backends = backend_hosts(context.permissions)](
                                         platform::App& app) {
    return run_setup(app, has_updater, name, hooks, backends);
  });
  // The main window's close request is one of the three moments the window state is written;
  // a failed save never holds up the close.
  platform::register_window_event_handler(
      *builder, [](platform::App& app, const platform::WindowEvent& event) {
        if (event.kind == platform::WindowEventKind::CloseRequested &&
            event.label == platform::MAIN_WINDOW_LABEL) {
          ignore_failure(platform::save_window_state(app), "saving the window state");
        }
      });

  platform::BuildInputs inputs;
  inputs.config = &context.config;
  inputs.permissions = &context.permissions;
  inputs.local_content = &context.local_content;
  inputs.default_icon = context.default_window_icon ? &*context.default_window_icon : nullptr;
  inputs.version = context.package.version.text;
  Result<platform::BuildOutcome> built = platform::build(std::move(builder), std::move(inputs));
  if (!built) {
    log_line(std::string(platform::BUILD_FAILURE) + ": " + built.error());
    return 1;
  }
  // A start that ended at build (handed over to the running program, or without what its windows
  // need) ends the process as it is: nothing of the application runs, so no setup, no update
  // check and no window-state save.
  if (const auto* ended = std::get_if<platform::StartEnded>(&*built)) return ended->exit_status;
  platform::App& app = *std::get<platform::App*>(*built);

  return platform::run_event_loop(app, [install = hooks.install_on_exit](
                                           platform::App& running, platform::RunEventKind kind) {
    switch (kind) {
      case platform::RunEventKind::ExitRequested:
        // The exit is never vetoed.
        ignore_failure(platform::save_window_state(running), "saving the window state");
        break;
      case platform::RunEventKind::Exit:
        if (install) install(running);
        break;
      default:
        break;
    }
  });
}

int run() {
  // The context lives as long as the process: the application keeps pointers into it.
  static const Result<AppContext> context = create_context_on_thread();
  if (!context) {
    log_line(context.error());
    return CONTEXT_FAILURE_STATUS;
  }
  return run_application(*context, real_update_hooks());
}

}  // namespace pellora::shell
