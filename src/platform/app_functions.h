#pragma once
// The application's functions that the facilities of its bridge call, as values. A backend
// defines them (app.h); the facilities live in the library below every backend, which calls
// nothing only a backend defines, so the backend hands them over when it builds the bridge.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/app.h"

namespace pellora::platform {

struct AppFunctions {
  std::function<const ShellConfig&(App& app)> config;
  std::function<const std::string&(App& app)> package_version;
  std::function<std::optional<std::string>(App& app)> app_config_dir;
  std::function<Status(App& app, std::string_view address)> open_url;
  std::function<bool(App& app, std::function<void(App&)> task)> post_task;
};

// The functions of the backend whose sources call this: compiled into the caller, so only a
// backend (or the tests' in-memory one) names them.
inline AppFunctions app_functions() {
  return {&config, &package_version, &app_config_dir, &open_url, &post_task};
}

}  // namespace pellora::platform
