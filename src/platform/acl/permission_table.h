#pragma once
// The script bridge's permission table: which calls are admitted, and which URL scopes travel with
// an admitted call.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace pellora::platform::acl {

struct Context {
  enum class Kind { Local, Remote } kind = Kind::Local;
  std::string remote_url_pattern;  // Kind::Remote: a URL pattern string
};

struct Grant {
  Context context;
  std::vector<std::string> windows;   // window-label glob patterns
  std::vector<std::string> webviews;  // web-view-label glob patterns
  std::optional<std::uint64_t> scope;
};

struct Scope {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
};

// Ordered maps keep table order, which is the order in which matched scopes are collected.
template <class V>
using OrderedMap = std::vector<std::pair<std::string, V>>;

struct PermissionTable {
  OrderedMap<std::vector<Grant>> allowed;
  OrderedMap<std::vector<Grant>> denied;
  std::map<std::uint64_t, Scope> scopes;
  std::map<std::string, Scope> facility_scopes;
  bool governs_own_commands = false;
};

}  // namespace pellora::platform::acl
