#pragma once
// Installation of the pending update when the shell exits.
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "base/result.h"
#include "platform/app.h"
#include "platform/updater/updater.h"

namespace pellora::qel_update {

using InstallFunction =
    std::function<Status(const platform::updater::Update&, std::span<const std::uint8_t>)>;

// Takes the pending update out and installs it once, holding Ready's lock from taking it out until
// the result is logged ("qel-update: V installed" or "qel-update: install failed: E"), so the
// update thread cannot store another download in between. Nothing pending: nothing happens.
void install_on_exit(platform::App& app);
void install_on_exit(platform::App& app, const InstallFunction& install,
                     const std::function<void(std::string_view line)>& write_line);

}  // namespace pellora::qel_update
