#pragma once
// Admission of one script-bridge call by the permission table. The caller's origin, window and
// web view come from the engine, never from what the page sends; this file only decides.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "platform/acl/permission_table.h"
#include "url/url.h"

namespace pellora::platform::acl {

inline constexpr std::string_view FACILITY_PREFIX = "plugin:";

struct Origin {
  enum class Kind { Local, Remote } kind = Kind::Remote;
  std::optional<url::Url> address;  // the page's address; always set for Kind::Remote

  static Origin local() { return Origin{Kind::Local, std::nullopt}; }
  static Origin remote(url::Url page) { return Origin{Kind::Remote, std::move(page)}; }
};

// Local when the address is on the shell's local content scheme; remote, with the address,
// otherwise.
Origin origin_of(const url::Url& address);

struct CallSite {
  Origin origin;
  std::string window;   // label of the caller's window
  std::string webview;  // label of the caller's web view
};

// The scopes that travel with an admitted call: the allow and deny entries of every matching
// grant, in table order, followed by the facility's own scope.
struct ResolvedScope {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
};

struct Admission {
  enum class Route { Facility, OwnCommand } route = Route::Facility;
  std::string facility;  // Route::Facility: "http" for "plugin:http|fetch"
  std::string command;   // Route::Facility: "fetch"; Route::OwnCommand: the whole name
  ResolvedScope scope;
};

bool is_facility_command(std::string_view cmd);

// Does the grant admit a call from this site? Context first, then the label patterns.
bool grant_matches(const Grant& grant, const CallSite& site);

// Admits or refuses the call. The refusal text is what the page's call fails with.
Result<Admission> admit(const PermissionTable& table, std::string_view cmd, const CallSite& site);

}  // namespace pellora::platform::acl
