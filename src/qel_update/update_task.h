#pragma once
// The background self-update: a detached thread "qel-update" that runs one pass at once and then
// one pass CHECK_INTERVAL after the end of each pass, for the life of the process.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/app.h"
#include "platform/updater/updater.h"

namespace pellora::qel_update {

inline constexpr std::chrono::seconds CHECK_INTERVAL{6 * 60 * 60};

// Writes one line, with its line feed, to the standard error stream in one piece.
void write_stderr_line(std::string_view line);

// What a pass takes from its surroundings. The program uses the defaults; tests replace them.
struct PassSeams {
  // The raw value of QEL_UPDATE_FEED, nullopt when it is not set.
  std::function<std::optional<std::string>()> read_feed_variable;
  // Runs on the facility's settings before the pass finishes the updater. The program leaves it
  // empty; tests name their own certificate authority here.
  std::function<void(platform::updater::UpdaterSettings&)> adjust_settings;
  std::function<void(std::string_view line)> write_line;
};
PassSeams default_pass_seams();

// One pass: make the updater from the "updater" section, apply QEL_UPDATE_FEED, check, and
// download a newer release unless that version is already pending; then store it in Ready, log
// it and tell the window "main". `pending` is never changed by a failure.
Status check_and_download(platform::App& app);
Status check_and_download(platform::App& app, const PassSeams& seams);

struct LoopSeams {
  // default: check_and_download, with a trust store of the pass's own (platform/updater/pass_trust.h)
  std::function<Status(platform::App&)> pass;
  // Sleeps for the interval; returning false ends the loop (the program's never does).
  std::function<bool(std::chrono::seconds)> sleep;
  std::function<void(std::string_view line)> write_line;
};
LoopSeams default_loop_seams();

// The loop of the update thread: a pass, its failure line if any, then CHECK_INTERVAL of sleep.
void run_update_loop(platform::App& app, const LoopSeams& seams);

// Registers Ready (a second registration keeps the first) and starts the detached thread
// "qel-update". If the thread cannot start, the shell runs without self-update, silently.
void start_update_task(platform::App& app);
void start_update_task(platform::App& app, LoopSeams seams);

}  // namespace pellora::qel_update
