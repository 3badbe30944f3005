#pragma once
// The shell's one native command of its own, and the installation of a pending update at exit.
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "platform/app.h"
#include "qel_update/ready.h"

namespace pellora::qel_update {

inline constexpr std::string_view STATUS_COMMAND = "qel_update_status";

// Whether an update waits; reads Ready under its lock and changes nothing. "none" when Ready was
// never registered (no updater section).
UpdateStatus qel_update_status(platform::App& app);

// The shell's command handler (platform::CommandHandler): answers "qel_update_status" with the
// status object, ignoring any arguments; declines every other name.
std::optional<Result<nlohmann::json>> handle_command(platform::App& app, std::string_view name,
                                                     const nlohmann::json& args);

}  // namespace pellora::qel_update
