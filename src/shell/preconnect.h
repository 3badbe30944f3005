#pragma once
// Connections to the application's back ends, opened by the engine before the page asks for them.
#include <string>
#include <vector>

#include "platform/acl/permission_table.h"
#include "url/url.h"

namespace pellora::shell {

// The Supabase project hosts among the permission table's scopes, in table order, each once: the
// back ends the application's pages call.
std::vector<std::string> backend_hosts(const platform::acl::PermissionTable& table);

// The main window's document-start script that has the engine connect to each back-end host while
// the application's page at `app_url` loads (preconnect.js with the origins filled in). Empty when
// there is no back-end host.
std::string preconnect_script(const url::Url& app_url, const std::vector<std::string>& hosts);

}  // namespace pellora::shell
