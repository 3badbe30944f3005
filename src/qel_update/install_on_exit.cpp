#include "qel_update/install_on_exit.h"

#include "platform/updater/printable.h"
#include "qel_update/ready.h"
#include "qel_update/update_task.h"

namespace pellora::qel_update {

void install_on_exit(platform::App& app) {
  install_on_exit(app, platform::updater::install, write_stderr_line);
}

void install_on_exit(platform::App& app, const InstallFunction& install,
                     const std::function<void(std::string_view line)>& write_line) {
  auto ready = platform::state(app).try_get<Ready>();
  if (!ready) return;
  std::lock_guard lock(ready->mutex);
  std::optional<PendingUpdate> pending = std::move(ready->pending);
  ready->pending.reset();
  if (!pending) return;
  Status installed = install(pending->update, pending->bytes);
  if (installed)
    write_line("qel-update: " + pending->update.version + " installed");
  else
    write_line("qel-update: install failed: " + platform::updater::printable(installed.error()));
  // The bytes and the descriptor go with `pending`, before the lock is released.
  pending.reset();
}

}  // namespace pellora::qel_update
