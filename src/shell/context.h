#pragma once
// Everything the program is built with: made once at start by create_context, then only read.
#include <cstddef>
#include <optional>
#include <string>

#include "base/result.h"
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

namespace pellora::shell {

// Creates the context on a dedicated thread with an 8 MiB stack and waits for it. The edition's
// record is built there so a large generated record never strains the main thread's stack. A
// failure is the one line `run` writes before it ends with CONTEXT_FAILURE_STATUS ("unable to
// create thread with 8MiB stack", or what creating the record itself failed on).
Result<AppContext> create_context_on_thread();

inline constexpr int CONTEXT_FAILURE_STATUS = 101;

inline constexpr std::size_t CONTEXT_THREAD_STACK = 8 * 1024 * 1024;

}  // namespace pellora::shell
