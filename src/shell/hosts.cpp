#include "shell/hosts.h"

#include <algorithm>

#include "platform/local_content.h"

namespace pellora::shell {
namespace {

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view host) {
  return std::find(list.begin(), list.end(), host) != list.end();
}

// The application host, when `app_url` is present and has one.
const std::string* app_host(const std::optional<url::Url>& app_url) {
  if (!app_url || !app_url->host_serialized()) return nullptr;
  return &*app_url->host_serialized();
}

bool is_inside_https(const std::string& host, const std::optional<url::Url>& app_url) {
  const std::string* app = app_host(app_url);
  if (app == nullptr) return false;
  if (host == *app) return true;
  if (listed(SIGNIN_HOSTS, host)) return true;
  if (is_supabase_project_host(host)) return true;
  if (is_payment_host(host)) return true;
  const std::vector<std::string> siblings = sibling_hosts(app_url);
  return std::find(siblings.begin(), siblings.end(), host) != siblings.end();
}

}  // namespace

std::vector<std::string> sibling_hosts(const std::optional<url::Url>& app_url) {
  const std::string* app = app_host(app_url);
  constexpr std::string_view prefix = "app.";
  if (app == nullptr || !app->starts_with(prefix)) return {};
  std::string rest = app->substr(prefix.size());
  if (rest.find('.') == std::string::npos) return {};
  std::string www = "www." + rest;
  return {std::move(rest), std::move(www)};
}

bool is_payment_host(std::string_view host) {
  return listed(PAYMENT_HOSTS, host) || host.ends_with(WHOP_SUFFIX);
}

// A project host has at least one character before the suffix: ".supabase.co" alone is no host
// of anyone's project.
bool is_supabase_project_host(std::string_view host) {
  return host.size() > SUPABASE_SUFFIX.size() && host.ends_with(SUPABASE_SUFFIX);
}

bool is_inside(const url::Url& address, const std::optional<url::Url>& app_url) {
  const std::string& scheme = address.scheme();
  if (scheme == "about" || scheme == "blob" || scheme == "data") return true;
  if (scheme == platform::LOCAL_SCHEME || scheme == ASSET_SCHEME) return !app_url.has_value();
  if (scheme == "https") {
    if (!address.host_serialized()) return false;
    return is_inside_https(*address.host_serialized(), app_url);
  }
  return false;
}

bool same_app_host(const url::Url& address, const std::optional<url::Url>& app_url) {
  const std::string* app = app_host(app_url);
  return address.scheme() == "https" && app != nullptr && address.host_serialized() &&
         *address.host_serialized() == *app;
}

bool opens_externally(const url::Url& address) {
  return address.scheme() == "https" || address.scheme() == "mailto";
}

bool main_navigation_allowed(const url::Url& address, const std::optional<url::Url>& app_url) {
  if (!app_url) return is_inside(address, std::nullopt);
  const std::string& scheme = address.scheme();
  return scheme == "https" || scheme == "about" || scheme == "blob" || scheme == "data";
}

std::optional<url::Url> app_url_from(const platform::WindowEntry& main_entry) {
  const platform::WindowUrl& start = main_entry.url;
  if (start.kind != platform::WindowUrl::Kind::External || !start.external) return std::nullopt;
  if (start.external->scheme() != "https") return std::nullopt;
  return start.external;
}

}  // namespace pellora::shell
