#pragma once
// On a user's very first start the main window opens the product's launch page instead of the
// application, once. The marker file records that the first start has happened; a window-state
// file left by an earlier shell counts as a previous start too.
#include <optional>
#include <string>
#include <string_view>

#include "platform/app.h"
#include "platform/config.h"
#include "url/url.h"

namespace pellora::shell {

inline constexpr std::string_view FIRST_RUN_MARKER = ".first-run-done";
inline constexpr std::string_view FIRST_RUN_MARKER_CONTENT = "1";
inline constexpr std::string_view WINDOW_STATE_FILE =
    platform::window_state::WINDOW_STATE_FILE_NAME;
inline constexpr std::string_view FIRST_RUN_SECTION = "desktop-web";
inline constexpr std::string_view FIRST_RUN_MEMBER = "firstRun";
inline constexpr std::string_view CAMPAIGN_MEDIUM_KEY = "utm_medium";

// The configured launch page with "utm_medium" set to this system's word, placed last; none when
// the setting is missing, malformed, not https or not one of the application's hosts.
std::optional<url::Url> first_run_url(const platform::ShellConfig& config,
                                      const std::optional<url::Url>& app_url);

struct FirstRunPlan {
  bool show_first_run_page = false;  // when first_run_url gives an address
  bool write_marker = false;
};
FirstRunPlan first_run_plan(bool marker_exists, bool window_state_exists);

// A file is present when its metadata can be read; any error counts as missing. The setup
// sequence asks the same of the window-state file.
bool file_present(const std::string& path);

// May replace the entry's start address with the launch page, and writes the marker. Runs only
// for the remote application; never fails: a folder or marker that cannot be written only means
// the next start is a first start again.
void run_first_run_step(platform::App& app, platform::WindowEntry& main_entry,
                        const url::Url& app_url);

}  // namespace pellora::shell
