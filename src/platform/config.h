#pragma once
// The configuration record the desktop shell facility is built from. The values are fixed when the
// program is built (generated from the edition's settings document); nothing here is read from
// disk at run time.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "url/url.h"

namespace pellora::platform {

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t>
      rgba;  // width * height pixels of red, green, blue, alpha; rows top down
};

struct Color {
  std::uint8_t red = 0, green = 0, blue = 0, alpha = 0;
};

// A window's start address: a page of the shell's local content or a remote address.
struct WindowUrl {
  enum class Kind { Local, External } kind = Kind::Local;
  std::string local_path = "index.html";  // Kind::Local: path inside the local content table
  std::optional<url::Url> external;       // Kind::External: the parsed absolute address
};

// The label of the main window: the configuration's window entry the setup sequence opens, the
// window events and menus are about.
inline constexpr std::string_view MAIN_WINDOW_LABEL = "main";

struct WindowEntry {
  std::string label = std::string(MAIN_WINDOW_LABEL);
  bool create = true;
  WindowUrl url;
  std::optional<std::string> title;
  double width = 800, height = 600;
  std::optional<double> min_width, min_height, max_width, max_height, x, y;
  bool center = false;
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
  bool fullscreen = false, maximized = false;
  bool visible = true, focus = true, focusable = true;
  bool decorations = true, shadow = true, transparent = false;
  bool always_on_top = false, always_on_bottom = false, visible_on_all_workspaces = false;
  bool content_protected = false, skip_taskbar = false, no_redirection_bitmap = false;
  bool drag_drop_enabled = true;
  std::optional<Color> background_color;
  std::optional<std::string> user_agent, additional_browser_args, proxy_url, data_directory;
  bool incognito = false;
  bool zoom_hotkeys_enabled = false, browser_extensions_enabled = false;
  bool use_https_scheme = false;
  std::optional<bool> devtools;
  bool javascript_disabled = false;
  bool allow_link_preview = true, general_autofill_enabled = true;
  std::string scroll_bar_style = "default";
  std::optional<std::string> theme, background_throttling, prevent_overflow, window_effects;
  std::optional<std::string> parent, window_classname;
};

struct SecurityConfig {
  std::optional<std::string> csp, dev_csp;
  bool freeze_prototype = false;
  bool with_global_api = false;  // facility functions are not published as a page-global object
  std::string pattern = "direct";
  bool asset_protocol = false;
};

enum class WebViewInstallMode { DownloadBootstrapper };

struct ShellConfig {
  std::optional<std::string> display_name, executable_name, version;
  std::string identifier;
  std::vector<WindowEntry> windows;
  SecurityConfig security;
  std::string local_content_folder;
  std::vector<std::string> bundle_icons;
  WebViewInstallMode web_view_install_mode = WebViewInstallMode::DownloadBootstrapper;
  bool web_view_install_silent = true;
  nlohmann::ordered_json plugins = nlohmann::ordered_json::object();  // section name -> settings
  // The settings document the record was generated from, as named in start-up messages.
  std::string source_file;
};

// Exact, case-sensitive look-ups.
const WindowEntry* find_window_entry(const ShellConfig& config, std::string_view label);
const nlohmann::ordered_json* find_plugin_section(const ShellConfig& config, std::string_view name);

}  // namespace pellora::platform
