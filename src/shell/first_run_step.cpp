#include "shell/first_run.h"

#include <utility>

#include "base/atomic_file.h"
#include "base/path_exists.h"
#include "base/path_text.h"

namespace pellora::shell {
bool file_present(const std::string& path) { return base::path_exists(path); }

namespace {

// Missing folders are made; a marker that cannot be written only means the page shows again.
void write_marker(const std::string& folder) {
  ignore_failure(
      base::replace_file(base::join_path(folder, FIRST_RUN_MARKER), FIRST_RUN_MARKER_CONTENT),
      "writing the first-run marker");
}

}  // namespace

void run_first_run_step(platform::App& app, platform::WindowEntry& main_entry,
                        const url::Url& app_url) {
  const std::optional<std::string> dir = platform::app_config_dir(app);
  if (!dir) return;
  const std::string& folder = *dir;
  const FirstRunPlan plan =
      first_run_plan(file_present(base::join_path(folder, FIRST_RUN_MARKER)),
                     file_present(base::join_path(folder, WINDOW_STATE_FILE)));
  if (plan.show_first_run_page) {
    if (std::optional<url::Url> launch = first_run_url(platform::config(app), app_url)) {
      main_entry.url.kind = platform::WindowUrl::Kind::External;
      main_entry.url.external = std::move(launch);
    }
  }
  // Written before the main window is built, so a launch page that then fails to load is not
  // shown again.
  if (plan.write_marker) write_marker(folder);
}

}  // namespace pellora::shell
