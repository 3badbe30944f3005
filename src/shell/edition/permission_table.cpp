#include <array>
#include <string>
#include <string_view>

#include "shell/context.h"

namespace pellora::shell {
namespace {

using platform::acl::Grant;
using platform::acl::PermissionTable;
using platform::acl::Scope;

// Hosts web content in the main window may reach through the HTTP facility: group A is this
// product and its back ends, group B the sibling products served by the same shell.
constexpr std::array<std::string_view, 4> SCOPE_GROUP_A = {
    "app.pellora.com",
    "app.quillary.com",
    "qzkvmfbnxrtplwhcdyoe.supabase.co",
    "hbnrtyuqweopaslkdjfg.supabase.co",
};
constexpr std::array<std::string_view, 2> SCOPE_GROUP_B = {
    "app.tendrel.com",
    "app.brisklane.com",
};

// Every command the program's permission sets grant, in table order. The app facility's command
// that reports the version of the platform layer is "plugin:app|platform_version".
constexpr std::array<std::string_view, 99> ALLOWED_COMMANDS = {
    "plugin:app|bundle_type",
    "plugin:app|identifier",
    "plugin:app|name",
    "plugin:app|platform_version",
    "plugin:app|register_listener",
    "plugin:app|remove_listener",
    "plugin:app|supports_multiple_windows",
    "plugin:app|version",
    "plugin:event|emit",
    "plugin:event|emit_to",
    "plugin:event|listen",
    "plugin:event|unlisten",
    "plugin:http|fetch",
    "plugin:http|fetch_cancel",
    "plugin:http|fetch_cancel_body",
    "plugin:http|fetch_read_body",
    "plugin:http|fetch_send",
    "plugin:image|from_bytes",
    "plugin:image|from_path",
    "plugin:image|new",
    "plugin:image|rgba",
    "plugin:image|size",
    "plugin:menu|append",
    "plugin:menu|create_default",
    "plugin:menu|get",
    "plugin:menu|insert",
    "plugin:menu|is_checked",
    "plugin:menu|is_enabled",
    "plugin:menu|items",
    "plugin:menu|new",
    "plugin:menu|popup",
    "plugin:menu|prepend",
    "plugin:menu|remove",
    "plugin:menu|remove_at",
    "plugin:menu|set_accelerator",
    "plugin:menu|set_as_app_menu",
    "plugin:menu|set_as_help_menu_for_nsapp",
    "plugin:menu|set_as_window_menu",
    "plugin:menu|set_as_windows_menu_for_nsapp",
    "plugin:menu|set_checked",
    "plugin:menu|set_enabled",
    "plugin:menu|set_icon",
    "plugin:menu|set_text",
    "plugin:menu|text",
    "plugin:opener|open_url",
    "plugin:path|basename",
    "plugin:path|dirname",
    "plugin:path|extname",
    "plugin:path|is_absolute",
    "plugin:path|join",
    "plugin:path|normalize",
    "plugin:path|resolve",
    "plugin:path|resolve_directory",
    "plugin:resources|close",
    "plugin:tray|get_by_id",
    "plugin:tray|new",
    "plugin:tray|remove_by_id",
    "plugin:tray|set_icon",
    "plugin:tray|set_icon_as_template",
    "plugin:tray|set_icon_with_as_template",
    "plugin:tray|set_menu",
    "plugin:tray|set_show_menu_on_left_click",
    "plugin:tray|set_temp_dir_path",
    "plugin:tray|set_title",
    "plugin:tray|set_tooltip",
    "plugin:tray|set_visible",
    "plugin:webview|get_all_webviews",
    "plugin:webview|internal_toggle_devtools",
    "plugin:webview|webview_position",
    "plugin:webview|webview_size",
    "plugin:window|activity_name",
    "plugin:window|available_monitors",
    "plugin:window|current_monitor",
    "plugin:window|cursor_position",
    "plugin:window|get_all_windows",
    "plugin:window|inner_position",
    "plugin:window|inner_size",
    "plugin:window|internal_toggle_maximize",
    "plugin:window|is_always_on_top",
    "plugin:window|is_closable",
    "plugin:window|is_decorated",
    "plugin:window|is_enabled",
    "plugin:window|is_focused",
    "plugin:window|is_fullscreen",
    "plugin:window|is_maximizable",
    "plugin:window|is_maximized",
    "plugin:window|is_minimizable",
    "plugin:window|is_minimized",
    "plugin:window|is_resizable",
    "plugin:window|is_visible",
    "plugin:window|monitor_from_point",
    "plugin:window|outer_position",
    "plugin:window|outer_size",
    "plugin:window|primary_monitor",
    "plugin:window|scale_factor",
    "plugin:window|scene_identifier",
    "plugin:window|start_dragging",
    "plugin:window|theme",
    "plugin:window|title",
};

// Commands whose grants carry a scope: the five HTTP commands get one grant with a group-A scope
// and one with a group-B scope; the opener's open_url gets scope 6.
struct ScopedCommand {
  std::string_view command;
  std::array<std::uint64_t, 2> scopes;
  std::size_t count;
};
constexpr std::array<ScopedCommand, 6> SCOPED_COMMANDS = {{
    {"plugin:http|fetch", {1, 7}, 2},
    {"plugin:http|fetch_cancel", {2, 8}, 2},
    {"plugin:http|fetch_send", {3, 9}, 2},
    {"plugin:http|fetch_read_body", {4, 10}, 2},
    {"plugin:http|fetch_cancel_body", {5, 11}, 2},
    {"plugin:opener|open_url", {6, 0}, 1},
}};

Grant local_main_grant(std::optional<std::uint64_t> scope) {
  Grant grant;
  grant.windows = {std::string(platform::MAIN_WINDOW_LABEL)};
  grant.scope = scope;
  return grant;
}

template <std::size_t N>
Scope host_scope(const std::array<std::string_view, N>& hosts) {
  Scope scope;
  for (auto host : hosts) {
    scope.allow.push_back({{"url", "https://" + std::string(host) + "/*"}});
  }
  return scope;
}

}  // namespace

platform::acl::PermissionTable build_permission_table() {
  PermissionTable table;
  for (auto command : ALLOWED_COMMANDS) {
    std::vector<Grant> grants;
    const ScopedCommand* scoped = nullptr;
    for (const auto& s : SCOPED_COMMANDS) {
      if (s.command == command) scoped = &s;
    }
    if (scoped == nullptr) {
      grants.push_back(local_main_grant(std::nullopt));
    } else {
      for (std::size_t i = 0; i < scoped->count; ++i) {
        grants.push_back(local_main_grant(scoped->scopes[i]));
      }
    }
    table.allowed.emplace_back(std::string(command), std::move(grants));
  }
  for (std::uint64_t n = 1; n <= 5; ++n) table.scopes[n] = host_scope(SCOPE_GROUP_A);
  table.scopes[6].allow = {{{"url", "https://*"}}, {{"url", "mailto:*"}}};
  for (std::uint64_t n = 7; n <= 11; ++n) table.scopes[n] = host_scope(SCOPE_GROUP_B);
  table.governs_own_commands = false;
  return table;
}

}  // namespace pellora::shell
