#include "qel_update/ready.h"

namespace pellora::qel_update {

nlohmann::ordered_json to_json(const UpdateStatus& status) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["state"] = status.state;
  j["version"] = status.version ? nlohmann::ordered_json(*status.version) : nullptr;
  return j;
}

std::string to_json_text(const UpdateStatus& status) { return to_json(status).dump(); }

}  // namespace pellora::qel_update
