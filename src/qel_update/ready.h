#pragma once
// The self-update's shared state and the status record that local content sees.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/updater/updater.h"

namespace pellora::qel_update {

// A downloaded, signature-verified release waiting for the exit to install it.
struct PendingUpdate {
  platform::updater::Update update;  // update.version is the version text as the feed gave it
  std::vector<std::uint8_t> bytes;   // the whole installer
};

// One per process, registered in the application's state registry. The only lock of the shell's
// own: held briefly by the update pass and the status command, and across the install at exit;
// never across network traffic and never together with another lock.
struct Ready {
  std::mutex mutex;
  std::optional<PendingUpdate> pending;  // guarded by mutex
};

// What local content learns: "ready" with the waiting version, or "none" with no version.
struct UpdateStatus {
  std::string state = "none";
  std::optional<std::string> version;

  static UpdateStatus none() { return {}; }
  static UpdateStatus ready(std::string version) { return {"ready", std::move(version)}; }
};

// {"state":"ready","version":"V"} or {"state":"none","version":null}, members in this order.
nlohmann::ordered_json to_json(const UpdateStatus& status);
// The compact text of to_json (no white space).
std::string to_json_text(const UpdateStatus& status);

}  // namespace pellora::qel_update
