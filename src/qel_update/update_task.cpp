#include "qel_update/update_task.h"

#include <cstdio>
#include <memory>
#include <thread>

#include "platform/updater/pass_trust.h"
#include "platform/updater/printable.h"
#include "qel_update/feed_override.h"
#include "qel_update/install_kind.h"
#include "qel_update/ready.h"
#include "qel_update/update_thread.h"

namespace pellora::qel_update {

namespace updater = platform::updater;

void write_stderr_line(std::string_view line) {
  std::string text(line);
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

PassSeams default_pass_seams() { return {read_feed_variable, nullptr, write_stderr_line}; }

Status check_and_download(platform::App& app) {
  return check_and_download(app, default_pass_seams());
}

Status check_and_download(platform::App& app, const PassSeams& seams) {
  // The updater from the configuration's section; the pass adds no rule of its own.
  const auto* section = platform::updater_settings(app);
  if (!section) return fail("the updater facility is not registered");
  auto settings = updater::settings_from_config(*section, platform::package_version(app));
  if (!settings) return fail(settings.error());
  if (seams.adjust_settings) seams.adjust_settings(*settings);

  // QEL_UPDATE_FEED, when set, replaces the configured feed; a value that is no address fails.
  std::optional<std::string> variable;
  if (seams.read_feed_variable) variable = seams.read_feed_variable();
  if (auto feed = feed_override(variable)) {
    if (!*feed) return fail(feed->error());
    if (auto replaced = updater::replace_endpoints(*settings, {std::move(**feed)}); !replaced)
      return fail(replaced.error());
  }

  // An unusable setup (no endpoint, a bad key) fails before the feed is asked; no newer release
  // ends the pass.
  auto finished = updater::finish(std::move(*settings));
  if (!finished) return fail(finished.error());
  auto found = updater::check(*finished);
  if (!found) return fail(found.error());
  if (!found->has_value()) return ok();
  updater::Update update = std::move(**found);
  const std::string version = update.version;

  // A release that is already pending is not fetched again.
  auto ready = platform::state(app).try_get<Ready>();
  if (!ready) return fail("the update state is not registered");
  {
    std::lock_guard lock(ready->mutex);
    if (ready->pending && ready->pending->update.version == version) return ok();
  }

  // A copy from the package manager cannot replace itself: it says so once and fetches nothing.
  if (update_is_left_to_package_manager(version, seams.write_line)) return ok();

  // Download and verify, without the lock.
  auto bytes = updater::download(update);
  if (!bytes) return fail(bytes.error());

  // Hand over; the line and the event come after the lock is released.
  {
    std::lock_guard lock(ready->mutex);
    ready->pending = PendingUpdate{std::move(update), std::move(*bytes)};
  }
  if (seams.write_line)
    seams.write_line("qel-update: " + version + " downloaded, installs on quit");
  // Both members' names sort in their fixed order, so the unordered payload keeps it as well.
  ignore_failure(platform::emit_to(app, platform::MAIN_WINDOW_LABEL, "qel-update",
                                   nlohmann::json(to_json(UpdateStatus::ready(version)))),
                 "announcing the update");
  return ok();
}

LoopSeams default_loop_seams() {
  return {[](platform::App& app) {
            Status pass = [&] {
              const updater::PassTrust trust;
              return check_and_download(app);
            }();
            // The parsed store's pages stay resident in this thread's arena until they are given
            // back, which the event loop does: this thread runs at idle priority.
            platform::post_task(app, [](platform::App&) { updater::return_freed_memory(); });
            return pass;
          },
          [](std::chrono::seconds interval) {
            std::this_thread::sleep_for(interval);
            return true;
          },
          write_stderr_line};
}

void run_update_loop(platform::App& app, const LoopSeams& seams) {
  for (;;) {
    Status pass = seams.pass(app);
    // The text may quote what a server sent; the line carries no raw byte of it.
    if (!pass && seams.write_line)
      seams.write_line("qel-update: check failed: " + updater::printable(pass.error()));
    // The interval counts from the end of the pass, however long the pass took.
    if (!seams.sleep(CHECK_INTERVAL)) return;
  }
}

void start_update_task(platform::App& app) { start_update_task(app, default_loop_seams()); }

void start_update_task(platform::App& app, LoopSeams seams) {
  platform::state(app).manage(std::make_shared<Ready>());
  platform::App* handle = &app;  // valid until the process ends
  try {
    std::thread([handle, seams = std::move(seams)] {
      prepare_update_thread();
      run_update_loop(*handle, seams);
    }).detach();
  } catch (const std::system_error&) {
    // The shell runs on without self-update; nothing is reported.
  }
}

}  // namespace pellora::qel_update
