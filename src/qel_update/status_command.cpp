#include "qel_update/status_command.h"

namespace pellora::qel_update {

UpdateStatus qel_update_status(platform::App& app) {
  auto ready = platform::state(app).try_get<Ready>();
  if (!ready) return UpdateStatus::none();
  std::optional<std::string> version;
  {
    std::lock_guard lock(ready->mutex);
    if (ready->pending) version = ready->pending->update.version;
  }
  return version ? UpdateStatus::ready(std::move(*version)) : UpdateStatus::none();
}

std::optional<Result<nlohmann::json>> handle_command(platform::App& app, std::string_view name,
                                                     const nlohmann::json& /*args: ignored*/) {
  if (name != STATUS_COMMAND)
    return std::nullopt;  // exact, case-sensitive: the dispatcher says not found
  return Result<nlohmann::json>(nlohmann::json(to_json(qel_update_status(app))));
}

}  // namespace pellora::qel_update
