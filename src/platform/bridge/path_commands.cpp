#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/system_folders.h"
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
std::optional<std::string> base_directory(App& app, const AppFunctions& functions,
                                          std::string_view name) {
  auto home = env("HOME");
  auto xdg = [&](const char* var, const char* fallback) -> std::optional<std::string> {
    if (auto v = env(var); v && v->front() == '/') return v;
    if (!home) return std::nullopt;
    return *home + "/" + fallback;
  };
  const std::string& id = functions.config(app).identifier;
  auto app_dir = [&](std::optional<std::string> base) -> std::optional<std::string> {
    if (!base) return std::nullopt;
    return *base + "/" + id;
  };
  if (name == "Home") return home;
  if (name == "Temp") return base::temp_folder();
  if (name == "Config") return xdg("XDG_CONFIG_HOME", ".config");
  if (name == "Data" || name == "LocalData") return xdg("XDG_DATA_HOME", ".local/share");
  if (name == "Cache") return xdg("XDG_CACHE_HOME", ".cache");
  if (name == "AppConfig") return functions.app_config_dir(app);
  if (name == "AppData" || name == "AppLocalData") {
    return app_dir(xdg("XDG_DATA_HOME", ".local/share"));
  }
  if (name == "AppCache") return app_dir(xdg("XDG_CACHE_HOME", ".cache"));
  return std::nullopt;
}

// The commands that read one "path" argument.
FacilityHandler on_path(
    std::function<nlohmann::json(const std::string& path, const nlohmann::json& args)> answer) {
  return answer_now(
      [answer = std::move(answer)](App&, const FacilityCall& call) -> Result<nlohmann::json> {
        auto path = string_arg(call.args, "path");
        if (!path) return path.failure();
        return answer(*path, call.args);
      });
}

}  // namespace

FacilityCommands path_facility(const AppFunctions& functions) {
  using nlohmann::json;
  return {
      {"join", answer_now([](App&, const FacilityCall& call) -> Result<json> {
         auto paths = strings_arg(call.args, "paths");
         if (!paths) return paths.failure();
         return json(path_join(*paths));
       })},
      {"resolve", answer_now([](App&, const FacilityCall& call) -> Result<json> {
         auto paths = strings_arg(call.args, "paths");
         if (!paths) return paths.failure();
         auto cwd = base::current_folder();
         if (!cwd) return fail("the current folder cannot be read: " + cwd.error());
         return json(path_resolve(*cwd, *paths));
       })},
      {"resolve_directory",
       answer_now([functions](App& app, const FacilityCall& call) -> Result<json> {
         auto name = string_arg(call.args, "directory");
         if (!name) return name.failure();
         auto dir = base_directory(app, functions, *name);
         if (!dir) return fail("unknown path");
         auto it = call.args.find("path");
         if (it != call.args.end() && it->is_string() && !it->get<std::string>().empty()) {
           return json(path_join({*dir, it->get<std::string>()}));
         }
         return json(*dir);
       })},
      {"normalize",
       on_path([](const std::string& path, const json&) { return json(path_normalize(path)); })},
      {"dirname",
       on_path([](const std::string& path, const json&) { return json(path_dirname(path)); })},
      {"extname",
       on_path([](const std::string& path, const json&) { return json(path_extname(path)); })},
      {"is_absolute",
       on_path([](const std::string& path, const json&) { return json(path_is_absolute(path)); })},
      {"basename", on_path([](const std::string& path, const json& args) {
         std::string ext;
         if (auto it = args.find("ext"); it != args.end() && it->is_string()) ext = *it;
         return json(path_basename(path, ext));
       })},
  };
}

}  // namespace pellora::platform::bridge
