#include "shell/preconnect.h"

#include <algorithm>

#include "platform/script_text.h"
#include "shell/hosts.h"
#include "shell/link_routing.h"
#include "shell/preconnect_script.h"

namespace pellora::shell {

std::vector<std::string> backend_hosts(const platform::acl::PermissionTable& table) {
  std::vector<std::string> hosts;
  for (const auto& [number, scope] : table.scopes) {
    for (const nlohmann::json& entry : scope.allow) {
      if (!entry.is_object() || !entry.contains("url") || !entry["url"].is_string()) continue;
      // Scope entries are URL patterns; only a plain "https://<host>/*" names one host.
      const std::string pattern = entry["url"].get<std::string>();
      constexpr std::string_view prefix = "https://";
      constexpr std::string_view suffix = "/*";
      if (!pattern.starts_with(prefix) || !pattern.ends_with(suffix)) continue;
      const std::string host =
          pattern.substr(prefix.size(), pattern.size() - prefix.size() - suffix.size());
      if (host.find_first_of("*/:?#[]@\\") != std::string::npos) continue;
      auto parsed = url::parse("https://" + host + "/");
      if (!parsed || parsed->hostname() != host || !is_supabase_project_host(host)) continue;
      if (std::find(hosts.begin(), hosts.end(), host) == hosts.end()) hosts.push_back(host);
    }
  }
  return hosts;
}

std::string preconnect_script(const url::Url& app_url, const std::vector<std::string>& hosts) {
  if (hosts.empty()) return {};
  std::vector<std::string> origins;
  for (const std::string& host : hosts) origins.push_back("https://" + host);
  return platform::fill_script_template(
      PRECONNECT_JS, {{"APP_ORIGIN", platform::script_string(app_url.origin())},
                      {"BACKEND_ORIGINS", script_list(origins)}});
}

}  // namespace pellora::shell
