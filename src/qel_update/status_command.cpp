#include "qel_update/status_command.h"

namespace pellora::qel_update {

UpdateStatus qel_update_status(platform::App& app) {
  auto ready = platform::state(app).try_get<Ready>();
  if (!ready) return {};
  std::lock_guard lock(ready->mutex);
  if (!ready->pending) return {};
  return {ready->pending->update.version};
}

}  // namespace pellora::qel_update
