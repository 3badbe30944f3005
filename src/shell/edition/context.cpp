#include "shell/context.h"

namespace pellora::shell {

AppContext create_context() {
  AppContext context;
  context.config = make_shell_config();
  context.default_window_icon = load_default_window_icon();
  context.package.name = context.config.display_name.value_or("Pellora");
  // The edition generator only accepts a semantic version, so this parse cannot fail.
  auto version = platform::updater::parse_semver(context.config.version.value_or("0.0.0"));
  if (version) context.package.version = std::move(version.value());
  context.package.authors = "pellora";
  context.package.description = "Pellora desktop shell";
  context.package.package_name = "pellora-desktop";
  context.permissions = build_permission_table();
  context.local_content = local_content_table();
  return context;
}

}  // namespace pellora::shell
