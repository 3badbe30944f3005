// Every command the program's permission table admits reaches a handler or is on the backend's
// list of commands it does not provide: none would answer "not found". Built once per backend.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/bridge/backend.h"
#include "platform/bridge/bridge.h"
#include "platform/facility_list.h"
#include "qel_update/status_command.h"
#include "shell/context.h"

namespace pellora::platform::bridge {
namespace {

TEST(BridgeCoverage, EveryAdmittedCommandHasAHandlerOrIsListedUnsupported) {
  const acl::PermissionTable table = shell::build_permission_table();
  AppBuilder registered;
  registered.http = true;
  registered.opener = true;
  registered.commands = qel_update::commands();
  auto bridge =
      make_bridge(registered, table, facility_list(registered, app_functions()), backend_parts());
  EXPECT_EQ(commands_without_handler(bridge->dispatcher), std::vector<std::string>{});
  EXPECT_TRUE(bridge->dispatcher.own_commands.contains("qel_update_status"));
  // A command with a handler is never also listed unsupported.
  for (const auto& [facility, commands] : bridge->dispatcher.facilities) {
    for (const auto& [command, handler] : commands) {
      const std::string identifier = "plugin:" + facility + "|" + command;
      EXPECT_FALSE(listed_unsupported(bridge->dispatcher.unsupported, identifier)) << identifier;
    }
  }
}

#ifdef PELLORA_README_BACKEND_SECTION
// The README's list of commands this backend does not provide is this backend's own list.
TEST(BridgeCoverage, TheReadmeListsExactlyTheUnsupportedCommands) {
  std::ifstream in(PELLORA_SOURCE_DIR "/README.md");
  ASSERT_TRUE(in) << "README.md";
  std::string line;
  bool inside = false;
  std::vector<std::string> listed;
  while (std::getline(in, line)) {
    if (line.starts_with("## ")) {
      inside = line == "## " PELLORA_README_BACKEND_SECTION;
      continue;
    }
    // Each entry is one line: "- `plugin:tray|*`: why".
    if (inside && line.starts_with("- `plugin:")) {
      listed.push_back(line.substr(3, line.find('`', 3) - 3));
    }
  }
  EXPECT_EQ(listed, backend_parts().unsupported);
}

#endif

#ifdef PELLORA_CHECK_GTK_WINDOW_CONTRACT
// Which WindowEntry fields the backend's code reads: exactly the ones platform/app.h says it
// applies. A field read nowhere is one the backend cannot apply, and the README names it.
TEST(WindowContract, TheBackendReadsExactlyTheFieldsItApplies) {
  const std::vector<std::string> applied = {"label",
                                            "create",
                                            "url",
                                            "title",
                                            "width",
                                            "height",
                                            "min_width",
                                            "min_height",
                                            "max_width",
                                            "max_height",
                                            "x",
                                            "y",
                                            "center",
                                            "resizable",
                                            "maximizable",
                                            "minimizable",
                                            "closable",
                                            "fullscreen",
                                            "maximized",
                                            "visible",
                                            "focus",
                                            "focusable",
                                            "decorations",
                                            "transparent",
                                            "always_on_top",
                                            "always_on_bottom",
                                            "visible_on_all_workspaces",
                                            "skip_taskbar",
                                            "background_color",
                                            "user_agent",
                                            "proxy_url",
                                            "data_directory",
                                            "incognito",
                                            "zoom_hotkeys_enabled",
                                            "devtools",
                                            "javascript_disabled"};
  const std::vector<std::string> not_applied = {"shadow",
                                                "content_protected",
                                                "no_redirection_bitmap",
                                                "drag_drop_enabled",
                                                "additional_browser_args",
                                                "browser_extensions_enabled",
                                                "use_https_scheme",
                                                "allow_link_preview",
                                                "general_autofill_enabled",
                                                "scroll_bar_style",
                                                "theme",
                                                "background_throttling",
                                                "prevent_overflow",
                                                "window_effects",
                                                "parent",
                                                "window_classname"};
  // The neutral step that starts every backend's loop (it reads "create") and the desktop core
  // (it places a window from "x" and "y") count as the backend's.
  std::ifstream loop_start(PELLORA_SOURCE_DIR "/src/platform/loop_start.cpp");
  std::string code(std::istreambuf_iterator<char>(loop_start), {});
  for (const char* folder :
       {PELLORA_SOURCE_DIR "/src/platform/core", PELLORA_SOURCE_DIR "/src/platform/gtk"}) {
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
      if (file.path().extension() != ".cpp") continue;
      std::ifstream in(file.path());
      code += std::string(std::istreambuf_iterator<char>(in), {});
    }
  }
  const auto read = [&](const std::string& field) {
    return std::regex_search(code, std::regex("\\b(entry|e)\\." + field + "\\b"));
  };
  for (const auto& field : applied) EXPECT_TRUE(read(field)) << field;
  for (const auto& field : not_applied) EXPECT_FALSE(read(field)) << field;

  std::ifstream readme(PELLORA_SOURCE_DIR "/README.md");
  std::string line;
  bool inside = false;
  std::vector<std::string> listed;
  while (std::getline(readme, line)) {
    if (line.starts_with("## ")) {
      inside = line == "## Window settings the Linux backend does not apply";
      continue;
    }
    // The list is the lines that start with a name.
    if (!inside || !line.starts_with('`')) continue;
    for (std::size_t at = 0; (at = line.find('`', at)) != std::string::npos;) {
      const std::size_t end = line.find('`', at + 1);
      if (end == std::string::npos) break;
      listed.push_back(line.substr(at + 1, end - at - 1));
      at = end + 1;
    }
  }
  EXPECT_EQ(listed, not_applied);
}
#endif

}  // namespace
}  // namespace pellora::platform::bridge
