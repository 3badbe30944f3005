#include "shell/first_run.h"

#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

namespace pellora::shell {
bool file_present(const std::string& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  return !error && std::filesystem::exists(status);
}

namespace {

void write_marker(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return;
  std::ofstream out(folder / FIRST_RUN_MARKER, std::ios::binary | std::ios::trunc);
  out << FIRST_RUN_MARKER_CONTENT;
}

}  // namespace

void run_first_run_step(platform::App& app, platform::WindowEntry& main_entry,
                        const url::Url& app_url) {
  const std::optional<std::string> dir = platform::app_config_dir(app);
  if (!dir) return;
  const std::filesystem::path folder(*dir);
  const FirstRunPlan plan = first_run_plan(file_present((folder / FIRST_RUN_MARKER).string()),
                                           file_present((folder / WINDOW_STATE_FILE).string()));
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
