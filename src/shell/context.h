#pragma once
// Everything the program is built with: made once at start by create_context, then only read.
#include <optional>
#include <string>

#include "platform/acl/permission_table.h"
#include "platform/config.h"
#include "platform/local_content.h"
#include "platform/updater/semver.h"

namespace pellora::platform {
struct PackageIdentity {
  std::string name;
  updater::SemVer version;
  std::string authors, description, package_name;
};
}  // namespace pellora::platform

namespace pellora::shell {

using platform::PackageIdentity;

struct AppContext {
  platform::ShellConfig config;
  PackageIdentity package;
  std::optional<platform::RgbaImage> default_window_icon;
  platform::acl::PermissionTable permissions;
  platform::LocalContent local_content;
};

// Builds the context in memory; reads no file. Generated from the edition's settings document.
AppContext create_context();
platform::ShellConfig make_shell_config();
platform::acl::PermissionTable build_permission_table();
platform::LocalContent local_content_table();
std::optional<platform::RgbaImage> load_default_window_icon();

}  // namespace pellora::shell
