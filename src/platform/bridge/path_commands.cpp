#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/bridge/core_commands.h"
#include "platform/bridge/path_ops.h"

namespace pellora::platform::bridge {
namespace {

Result<std::vector<std::string>> strings_arg(const nlohmann::json& args, std::string_view name) {
  auto it = args.is_object() ? args.find(name) : args.end();
  if (it == args.end() || !it->is_array()) {
    return fail("argument " + std::string(name) + " must be a list of strings");
  }
  std::vector<std::string> out;
  for (const auto& v : *it) {
    if (!v.is_string()) return fail("argument " + std::string(name) + " must be a list of strings");
    out.push_back(v.get<std::string>());
  }
  return out;
}

std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return std::nullopt;
  return std::string(v);
}

// The per-user folders of the freedesktop base-directory rules; the App* ones are joined with
// the application identifier.
std::optional<std::string> base_directory(App& app, std::string_view name) {
  auto home = env("HOME");
  auto xdg = [&](const char* var, const char* fallback) -> std::optional<std::string> {
    if (auto v = env(var); v && v->front() == '/') return v;
    if (!home) return std::nullopt;
    return *home + "/" + fallback;
  };
  const std::string& id = config(app).identifier;
  auto app_dir = [&](std::optional<std::string> base) -> std::optional<std::string> {
    if (!base) return std::nullopt;
    return *base + "/" + id;
  };
  if (name == "Home") return home;
  if (name == "Temp") {
    std::error_code ec;
    auto tmp = std::filesystem::temp_directory_path(ec);
    if (ec) return std::nullopt;
    return tmp.string();
  }
  if (name == "Config") return xdg("XDG_CONFIG_HOME", ".config");
  if (name == "Data" || name == "LocalData") return xdg("XDG_DATA_HOME", ".local/share");
  if (name == "Cache") return xdg("XDG_CACHE_HOME", ".cache");
  if (name == "AppConfig") return app_config_dir(app);
  if (name == "AppData" || name == "AppLocalData") {
    return app_dir(xdg("XDG_DATA_HOME", ".local/share"));
  }
  if (name == "AppCache") return app_dir(xdg("XDG_CACHE_HOME", ".cache"));
  return std::nullopt;
}

}  // namespace

FacilityHandler path_facility() {
  return [](App& app, FacilityCall call, Reply reply) {
    const auto& cmd = call.command;
    const auto& args = call.args;
    if (cmd == "join" || cmd == "resolve") {
      auto paths = strings_arg(args, "paths");
      if (!paths) return reply(fail(paths.error()));
      if (cmd == "join") return reply(nlohmann::json(path_join(*paths)));
      std::error_code ec;
      auto cwd = std::filesystem::current_path(ec);
      if (ec) return reply(fail("the current folder cannot be read: " + ec.message()));
      return reply(nlohmann::json(path_resolve(cwd.string(), *paths)));
    }
    if (cmd == "resolve_directory") {
      auto name = string_arg(args, "directory");
      if (!name) return reply(fail(name.error()));
      auto dir = base_directory(app, *name);
      if (!dir) return reply(fail("unknown path"));
      auto it = args.find("path");
      if (it != args.end() && it->is_string() && !it->get<std::string>().empty()) {
        return reply(nlohmann::json(path_join({*dir, it->get<std::string>()})));
      }
      return reply(nlohmann::json(*dir));
    }
    auto path = string_arg(args, "path");
    if (!path) return reply(fail(path.error()));
    if (cmd == "normalize") return reply(nlohmann::json(path_normalize(*path)));
    if (cmd == "dirname") return reply(nlohmann::json(path_dirname(*path)));
    if (cmd == "extname") return reply(nlohmann::json(path_extname(*path)));
    if (cmd == "is_absolute") return reply(nlohmann::json(path_is_absolute(*path)));
    if (cmd == "basename") {
      std::string ext;
      if (auto it = args.find("ext"); it != args.end() && it->is_string()) ext = *it;
      return reply(nlohmann::json(path_basename(*path, ext)));
    }
    reply(fail(not_found(call.identifier)));
  };
}

}  // namespace pellora::platform::bridge
