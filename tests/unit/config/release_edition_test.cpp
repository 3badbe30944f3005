// The release edition as the program carries it: the configuration record, the local page and the
// window icon.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/config.h"
#include "shell/context.h"

namespace pellora::shell {
namespace {

using platform::find_plugin_section;
using platform::find_window_entry;

TEST(ReleaseEdition, IdentityAndFolders) {
  auto c = make_shell_config();
  EXPECT_EQ(c.display_name, "Pellora");
  EXPECT_EQ(c.executable_name, "Pellora");
  EXPECT_EQ(c.version, "1.0.1");
  EXPECT_EQ(c.identifier, "com.pellora.desktop");
  EXPECT_EQ(c.local_content_folder, "../web-shell");
  EXPECT_EQ(c.bundle_icons, (std::vector<std::string>{"icons/orvane-direct/icon.png",
                                                      "icons/orvane-direct/icon.icns",
                                                      "icons/orvane-direct/icon.ico"}));
  EXPECT_TRUE(c.web_view_install_silent);
  EXPECT_EQ(c.source_file, "pellora.json");
  EXPECT_FALSE(c.security.csp);
  EXPECT_FALSE(c.security.dev_csp);
  EXPECT_FALSE(c.security.freeze_prototype);
  EXPECT_FALSE(c.security.with_global_api);
  EXPECT_EQ(c.security.pattern, "direct");
  EXPECT_FALSE(c.security.asset_protocol);
}

TEST(ReleaseEdition, MainWindowEntryHasEveryKeyOfItsTable) {
  auto c = make_shell_config();
  ASSERT_EQ(c.windows.size(), 1u);
  const auto& w = c.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_FALSE(w.create);
  ASSERT_EQ(w.url.kind, platform::WindowUrl::Kind::External);
  ASSERT_TRUE(w.url.external.has_value());
  EXPECT_EQ(w.url.external->href(), "https://app.pellora.com/");
  EXPECT_EQ(w.title, "Pellora");
  EXPECT_EQ(w.width, 1440);
  EXPECT_EQ(w.height, 900);
  EXPECT_EQ(w.min_width, 1000);
  EXPECT_EQ(w.min_height, 640);
  EXPECT_FALSE(w.max_width || w.max_height || w.x || w.y);
  EXPECT_FALSE(w.center);
  EXPECT_TRUE(w.resizable && w.maximizable && w.minimizable && w.closable);
  EXPECT_FALSE(w.fullscreen || w.maximized);
  EXPECT_TRUE(w.visible && w.focus && w.focusable);
  EXPECT_TRUE(w.decorations && w.shadow);
  EXPECT_FALSE(w.transparent);
  EXPECT_FALSE(w.always_on_top || w.always_on_bottom || w.visible_on_all_workspaces);
  EXPECT_FALSE(w.content_protected || w.skip_taskbar || w.no_redirection_bitmap);
  EXPECT_FALSE(w.drag_drop_enabled);
  ASSERT_TRUE(w.background_color.has_value());
  EXPECT_EQ(w.background_color->red, 255);
  EXPECT_EQ(w.background_color->green, 255);
  EXPECT_EQ(w.background_color->blue, 255);
  EXPECT_EQ(w.background_color->alpha, 255);
  EXPECT_FALSE(w.user_agent || w.additional_browser_args || w.proxy_url || w.data_directory);
  EXPECT_FALSE(w.incognito);
  EXPECT_FALSE(w.zoom_hotkeys_enabled || w.browser_extensions_enabled);
  EXPECT_FALSE(w.use_https_scheme);
  EXPECT_FALSE(w.devtools.has_value());
  EXPECT_FALSE(w.javascript_disabled);
  EXPECT_TRUE(w.allow_link_preview && w.general_autofill_enabled);
  EXPECT_EQ(w.scroll_bar_style, "default");
  EXPECT_FALSE(w.theme || w.background_throttling || w.prevent_overflow || w.window_effects);
  EXPECT_FALSE(w.parent || w.window_classname);
}

TEST(ReleaseEdition, LookupsAreExact) {
  auto c = make_shell_config();
  EXPECT_NE(find_window_entry(c, "main"), nullptr);
  for (const char* label : {"Main", "main ", " main", "MAIN", ""}) {
    EXPECT_EQ(find_window_entry(c, label), nullptr) << '"' << label << '"';
  }
  EXPECT_NE(find_plugin_section(c, "updater"), nullptr);
  EXPECT_NE(find_plugin_section(c, "desktop-web"), nullptr);
  for (const char* name : {"Updater", "updater ", "UPDATER", "desktop_web"}) {
    EXPECT_EQ(find_plugin_section(c, name), nullptr) << '"' << name << '"';
  }
}

TEST(ReleaseEdition, PluginSections) {
  auto c = make_shell_config();
  ASSERT_TRUE(c.plugins.is_object());
  std::vector<std::string> names;
  for (auto it = c.plugins.begin(); it != c.plugins.end(); ++it) names.push_back(it.key());
  EXPECT_EQ(names, (std::vector<std::string>{"desktop-web", "updater"}));

  const auto& web = *find_plugin_section(c, "desktop-web");
  const std::string first_run = web.at("firstRun");
  EXPECT_EQ(first_run, "https://pellora.com/launch?utm_source=desktop&utm_campaign=orvane-desktop");
  EXPECT_EQ(first_run.find("utm_medium"), std::string::npos);

  const auto& upd = *find_plugin_section(c, "updater");
  std::vector<std::string> keys;
  for (auto it = upd.begin(); it != upd.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"endpoints", "pubkey", "windows"}));
  ASSERT_EQ(upd.at("endpoints").size(), 1u);
  const std::string feed = upd.at("endpoints")[0];
  EXPECT_EQ(feed.rfind("https://", 0), 0u);
  EXPECT_NE(feed.find(".public.blob.vercel-storage.com/orvane-desktop/latest.json"),
            std::string::npos);
  const std::string key = upd.at("pubkey");
  EXPECT_EQ(key.size(), 152u);
  EXPECT_EQ(upd.at("windows"), nlohmann::ordered_json({{"installMode", "passive"}}));
}

TEST(ReleaseEdition, ContextCarriesIdentityTableAndPage) {
  auto context = create_context();
  EXPECT_EQ(context.package.name, "Pellora");
  EXPECT_EQ(context.package.version.major, "1");
  EXPECT_EQ(context.package.version.minor, "0");
  EXPECT_EQ(context.package.version.patch, "1");
  EXPECT_TRUE(context.package.version.pre_release.empty());
  EXPECT_TRUE(context.package.version.build.empty());
  EXPECT_EQ(context.permissions.allowed.size(), 99u);
  EXPECT_EQ(context.local_content.assets.size(), 2u);  // the placeholder and the error page
}

TEST(ReleaseEdition, ContextIsMadeOnItsOwnThread) {
  auto context = create_context_on_thread();
  ASSERT_TRUE(context) << context.error();
  EXPECT_EQ(context->config.identifier, "com.pellora.desktop");
}

TEST(LocalStartPage, DecompressesToTheExactPage) {
  auto table = local_content_table();
  const platform::LocalAsset* asset = platform::find_local_asset(table, "/index.html");
  ASSERT_NE(asset, nullptr);
  EXPECT_EQ(asset->mime_type, "text/html");
  EXPECT_LT(asset->brotli_size, 303u);  // kept compressed in the table

  auto page = platform::read_local_asset(table, "/index.html");
  ASSERT_TRUE(page.ok()) << page.error();
  EXPECT_EQ(page->size(), 303u);
  EXPECT_EQ(page->back(), '\n');
  EXPECT_EQ(page->rfind("<!doctype html>\n", 0), 0u);
  EXPECT_NE(page->find("<title>Loading</title>"), std::string::npos);
  EXPECT_NE(page->find("<meta charset=\"utf-8\">"), std::string::npos);
  EXPECT_NE(page->find("<body style=\"background:#fff\"></body>"), std::string::npos);
  EXPECT_EQ(page->find("<script"), std::string::npos);

  EXPECT_FALSE(platform::read_local_asset(table, "/missing.html").ok());
  EXPECT_FALSE(platform::read_local_asset(table, "index.html").ok());
}

// The error page is shown when the network is the problem: everything it needs is in the file.
TEST(LocalErrorPage, IsHtmlThatLoadsNothingFromOutside) {
  auto table = local_content_table();
  const platform::LocalAsset* asset = platform::find_local_asset(table, "/error.html");
  ASSERT_NE(asset, nullptr);
  EXPECT_EQ(asset->mime_type, "text/html");
  auto page = platform::read_local_asset(table, "/error.html");
  ASSERT_TRUE(page.ok()) << page.error();
  EXPECT_NE(page->find("Try again"), std::string::npos);
  // No address of any kind: no source, link, style import or scheme-relative URL.
  for (const char* outside : {"src=", "href=", "url(", "@import", "//"}) {
    EXPECT_EQ(page->find(outside), std::string::npos) << outside;
  }
}

TEST(LocalStartPage, CorruptDataIsAnErrorNotACrash) {
  const unsigned char truncated[] = {0x1b, 0x2e, 0x01};
  platform::LocalContent table{{{"/x.html", "text/html", truncated, sizeof truncated}}};
  EXPECT_FALSE(platform::read_local_asset(table, "/x.html").ok());
}

// What a request to the local content scheme is answered with, by its host and path.
TEST(LocalScheme, ServesOnlyItsOwnHostAndTheBareHostIsTheIndexPage) {
  auto table = local_content_table();
  struct Case {
    const char* host;
    const char* path;
    bool served;
    const char* type;
  };
  const Case cases[] = {
      {"localhost", "/index.html", true, "text/html"},
      {"localhost", "/", true, "text/html"},
      {"localhost", "", true, "text/html"},
      {"localhost", "/error.html", true, "text/html"},
      {"localhost", "/missing.html", false, "text/plain"},
      {"localhost", "index.html", false, "text/plain"},
      {"elsewhere", "/index.html", false, "text/plain"},
      {"", "/index.html", false, "text/plain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.host) + " " + c.path);
    const platform::LocalAnswer answer =
        platform::answer_local_request(&table, "the address", c.host, c.path);
    EXPECT_EQ(answer.refused, !c.served);
    EXPECT_EQ(answer.status, c.served ? 200u : 404u);
    EXPECT_EQ(answer.mime_type, c.type);
    if (!c.served) {
      EXPECT_EQ(answer.refusal, "the address is not local content");
      EXPECT_EQ(answer.body, "not found");
    }
  }
  const auto index = platform::answer_local_request(&table, "", "localhost", "/");
  EXPECT_EQ(index.body, *platform::read_local_asset(table, "/index.html"));
  EXPECT_TRUE(platform::answer_local_request(nullptr, "", "localhost", "/").refused);
}

TEST(DefaultWindowIcon, DecodesToRgbaWithAlpha) {
  auto icon = load_default_window_icon();
  ASSERT_TRUE(icon.has_value());
  EXPECT_EQ(icon->width, 64u);
  EXPECT_EQ(icon->height, 64u);
  ASSERT_EQ(icon->rgba.size(), 64u * 64u * 4u);
  auto pixel = [&](unsigned x, unsigned y) { return &icon->rgba[(y * 64 + x) * 4]; };
  EXPECT_EQ(pixel(0, 0)[3], 0);      // the rounded corner is transparent
  EXPECT_EQ(pixel(32, 2)[3], 255);   // the square is opaque
  EXPECT_GT(pixel(32, 2)[2], pixel(32, 2)[0]);  // teal: more blue than red
  const auto* letter = pixel(22, 32);  // inside the stem of the letter: white
  EXPECT_EQ(letter[0], 255);
  EXPECT_EQ(letter[1], 255);
  EXPECT_EQ(letter[2], 255);
}

}  // namespace
}  // namespace pellora::shell
