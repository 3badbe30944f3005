#include "platform/config.h"

namespace pellora::platform {

const WindowEntry* find_window_entry(const ShellConfig& config, std::string_view label) {
  for (const auto& entry : config.windows) {
    if (entry.label == label) return &entry;
  }
  return nullptr;
}

const nlohmann::ordered_json* find_plugin_section(const ShellConfig& config,
                                                  std::string_view name) {
  if (!config.plugins.is_object()) return nullptr;
  auto it = config.plugins.find(std::string(name));
  return it == config.plugins.end() ? nullptr : &*it;
}

}  // namespace pellora::platform
