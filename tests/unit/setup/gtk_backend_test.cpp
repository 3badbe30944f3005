// The GTK backend in real windows on a private Xvfb display: a local page served from the local
// content table, main-frame-only scripts, the navigation hook, a sign-in pop-up built as a related
// view (window.opener, fixed size, the requested position), the addresses the opener refuses,
// window events and the exit with the window-state file written. One application per process, so
// the whole story is one test.
#include <brotli/encode.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/gtk/gtk_app.h"
#include "shell/menu_model.h"
#include "shell/signin_popup.h"
#include "temp_dir.h"

namespace pellora::platform {
namespace {

struct Compressed {
  std::string path;
  std::vector<unsigned char> bytes;
};

LocalAsset compress(std::vector<Compressed>& keep, const std::string& path,
                    const std::string& body) {
  std::size_t size = BrotliEncoderMaxCompressedSize(body.size()) + 64;
  std::vector<unsigned char> out(size);
  BrotliEncoderCompress(5, 22, BROTLI_MODE_TEXT, body.size(),
                        reinterpret_cast<const uint8_t*>(body.data()), &size, out.data());
  out.resize(size);
  keep.push_back({path, std::move(out)});
  return LocalAsset{path, "text/html", keep.back().bytes.data(), keep.back().bytes.size()};
}

// The page tells what it saw through its title: the main-frame marker, and what its frame saw.
constexpr const char* INDEX = R"(<!doctype html><title>t</title>
<script>
  document.title = 'main:' + (window.__main_marker ? 'marker' : 'none');
  addEventListener('message', function (e) { document.title += ' ' + e.data; });
</script>
<p>Some text to select</p>
<iframe src="/frame.html"></iframe>)";
constexpr const char* FRAME = R"(<!doctype html>
<script>parent.postMessage('frame:' + (window.__main_marker ? 'marker' : 'none'), '*');</script>)";

// Steps run one after another on the event loop; each waits until its condition holds.
struct Script {
  struct Step {
    std::string what;
    std::function<bool(App&)> ready;
    std::function<void(App&)> act;
  };
  std::vector<Step> steps;
  std::size_t next = 0;
  int ticks = 0;
  std::string failed;
};

// The item of the window's menu bar with this (mnemonic) label, or null.
GtkMenuItem* menu_item(App& app, std::string_view window_label, std::string_view item_label) {
  gtk::Window* window = gtk::find_window(app, window_label);
  if (!window || !window->menu_bar) return nullptr;
  GtkMenuItem* found = nullptr;
  GList* tops = gtk_container_get_children(GTK_CONTAINER(window->menu_bar));
  for (GList* top = tops; top && !found; top = top->next) {
    GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(top->data));
    if (!submenu) continue;
    GList* items = gtk_container_get_children(GTK_CONTAINER(submenu));
    for (GList* item = items; item && !found; item = item->next) {
      const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(item->data));
      if (label && item_label == label) found = GTK_MENU_ITEM(item->data);
    }
    g_list_free(items);
  }
  g_list_free(tops);
  return found;
}

std::string title_of(App& app, std::string_view label) {
  gtk::Window* window = gtk::find_window(app, label);
  if (!window) return {};
  const char* title = webkit_web_view_get_title(window->view);
  return title ? title : "";
}

TEST(GtkBackend, LocalPagePopupAndExitInRealWindows) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under xvfb-run)";
  test::TempDir home;
  setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (home.path() / "data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home.path() / "cache").c_str(), 1);
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);

  std::vector<Compressed> keep;
  keep.reserve(2);
  LocalContent content;
  content.assets.push_back(compress(keep, "/index.html", INDEX));
  content.assets.push_back(compress(keep, "/frame.html", FRAME));
  ShellConfig config;
  config.identifier = "com.pellora.backend-test";
  config.display_name = "Backend";

  std::vector<std::string> navigations, window_events;
  std::vector<RunEventKind> run_events;
  Script script;

  auto builder = make_builder();
  register_window_state(*builder, {".window-state.json", [](std::string_view label) {
                                     return !label.starts_with("signin-");
                                   }});
  register_window_event_handler(*builder, [&](App&, const WindowEvent& event) {
    window_events.push_back(event.label + (event.kind == WindowEventKind::CloseRequested
                                               ? " close-requested"
                                           : event.kind == WindowEventKind::Destroyed ? " destroyed"
                                                                                      : " other"));
  });
  register_setup(*builder, [&](App& app) -> Status {
    WindowBuilder main;
    main.entry.label = "main";
    main.entry.title = "Backend main";
    main.entry.width = 900;
    main.entry.height = 600;
    main.entry.min_width = 800;
    main.entry.min_height = 500;
    main.main_frame_scripts.push_back("window.__main_marker = 1;");
    main.on_navigation = [&](const url::Url& target) {
      navigations.push_back(target.href());
      return target.scheme() != "https";
    };
    main.on_new_window = [&app](const url::Url& requested, const WindowFeatures& features) {
      if (requested.href() != "about:blank") return NewWindowAnswer{};
      const std::string label = shell::next_signin_label();
      WindowBuilder popup = shell::signin_popup_window(label, features);
      popup.on_navigation = [](const url::Url&) { return true; };
      if (!build_window(app, std::move(popup))) return NewWindowAnswer{};
      return NewWindowAnswer{label};
    };
    if (Status built = build_window(app, std::move(main)); !built) return built;
    return set_app_menu(app, shell::app_menu("Backend", false));
  });

  BuildInputs inputs;
  inputs.config = &config;
  inputs.local_content = &content;
  inputs.version = "1.0.1";
  Result<BuildOutcome> built = build(std::move(builder), inputs);
  ASSERT_TRUE(built) << built.error();
  ASSERT_TRUE(std::holds_alternative<App*>(*built)) << "the start ended at build";
  App& app = *std::get<App*>(*built);

  // Sizes as {window width, window height, page width, page height, menu bar height}.
  using Sizes = std::array<int, 5>;
  auto sizes_of = [](gtk::Window& window) {
    Sizes s{};
    gtk_window_get_size(window.window, &s[0], &s[1]);
    s[2] = gtk_widget_get_allocated_width(GTK_WIDGET(window.view));
    s[3] = gtk_widget_get_allocated_height(GTK_WIDGET(window.view));
    s[4] = window.menu_bar ? gtk_widget_get_allocated_height(window.menu_bar) : -1;
    return s;
  };
  Sizes main_sizes{}, popup_sizes{}, shrunk_sizes{};
  int popup_x = -1, popup_y = -1;
  std::string loaded_title, main_title;
  // What the opener answers for addresses that are neither the browser's nor the mail client's.
  std::vector<std::string> opener_refusals;
  script.steps = {
      {"the local page and its frame have loaded",
       [](App& a) { return title_of(a, "main").find("frame:") != std::string::npos; },
       [&](App& a) {
         loaded_title = title_of(a, "main");
         for (const char* address :
              {"file:///usr/bin/xterm", "tel:+15551234", "http://example.org/", "xterm"}) {
           const Status opened = open_url(a, address);
           opener_refusals.push_back(opened ? std::string("opened ") + address : opened.error());
         }
         main_sizes = sizes_of(*gtk::find_window(a, "main"));
         (void)eval_script(a, "main",
                           "window.open('about:blank', '_blank', "
                           "'left=200,top=150,width=400,height=300');");
       }},
      {"the pop-up is shown",
       [](App& a) {
         gtk::Window* popup = gtk::find_window(a, "signin-0");
         return popup && gtk_widget_get_mapped(GTK_WIDGET(popup->window));
       },
       [&](App& a) {
         gtk::Window* popup = gtk::find_window(a, "signin-0");
         popup_sizes = sizes_of(*popup);
         gtk_window_get_position(popup->window, &popup_x, &popup_y);
         (void)eval_script(a, "signin-0", "document.title = 'opener:' + !!window.opener;");
       }},
      {"the pop-up sees its opener",
       [](App& a) { return title_of(a, "signin-0") == "opener:true"; },
       [](App& a) { (void)request_close(a, "signin-0"); }},
      {"the pop-up has closed", [](App& a) { return !window_exists(a, "signin-0"); },
       [&](App& a) {
         // A predefined item does its work in the window whose menu was used.
         GtkMenuItem* select_all = menu_item(a, "main", "Select _All");
         ASSERT_NE(select_all, nullptr);
         gtk_menu_item_activate(select_all);
         (void)eval_script(a, "main", "document.title = 'selected:' + getSelection().toString();");
       }},
      {"the page reports its selection",
       [](App& a) { return title_of(a, "main").starts_with("selected:"); },
       [&](App& a) {
         main_title = title_of(a, "main");
         // Far below the least size: the window stops where the page is at its least.
         gtk_window_resize(gtk::find_window(a, "main")->window, 10, 10);
       }},
      {"the main window has shrunk",
       [&](App& a) {
         const Sizes now = sizes_of(*gtk::find_window(a, "main"));
         return now[1] < main_sizes[1] && now[3] < main_sizes[3];
       },
       [&](App& a) {
         shrunk_sizes = sizes_of(*gtk::find_window(a, "main"));
         (void)request_close(a, "main");
       }},
  };
  g_timeout_add(
      100,
      [](gpointer data) -> gboolean {
        auto* pair = static_cast<std::pair<App*, Script*>*>(data);
        App& a = *pair->first;
        Script& s = *pair->second;
        if (s.next >= s.steps.size()) return G_SOURCE_REMOVE;
        if (++s.ticks > 300) {  // 30 s for one step
          s.failed = "timed out waiting until " + s.steps[s.next].what;
          core::request_exit(a, 1);
          return G_SOURCE_REMOVE;
        }
        if (!s.steps[s.next].ready(a)) return G_SOURCE_CONTINUE;
        s.ticks = 0;
        s.steps[s.next++].act(a);
        return G_SOURCE_CONTINUE;
      },
      new std::pair<App*, Script*>(&app, &script));

  const int status =
      run_event_loop(app, [&](App&, RunEventKind kind) { run_events.push_back(kind); });
  ASSERT_EQ(script.failed, "");
  EXPECT_EQ(status, 0);

  // The main-frame script ran in the page and not in its frame.
  EXPECT_EQ(loaded_title, "main:marker frame:none");
  EXPECT_EQ(opener_refusals, (std::vector<std::string>{
                                 "only https and mailto addresses are opened, not file",
                                 "only https and mailto addresses are opened, not tel",
                                 "only https and mailto addresses are opened, not http",
                                 "not an address that can be opened: xterm",
                             }));
  EXPECT_NE(main_title.find("Some text to select"), std::string::npos) << main_title;
  EXPECT_EQ(navigations, (std::vector<std::string>{"pellora://localhost/index.html",
                                                   "pellora://localhost/frame.html"}));
  // The configured sizes are the page's; the menu bar adds to the window's height, both in the
  // pop-up, made with the bar, and in the main window, which gets its bar after it is shown.
  const int bar = main_sizes[4];
  EXPECT_GT(bar, 0);
  EXPECT_EQ(main_sizes, (Sizes{900, 600 + bar, 900, 600, bar}));
  EXPECT_EQ(popup_sizes, (Sizes{520, 680 + bar, 520, 680, bar}));
  EXPECT_EQ(shrunk_sizes, (Sizes{800, 500 + bar, 800, 500, bar}));
  EXPECT_EQ(popup_x, 200);
  EXPECT_EQ(popup_y, 150);
  EXPECT_EQ(window_events,
            (std::vector<std::string>{"signin-0 close-requested", "signin-0 destroyed",
                                      "main close-requested", "main destroyed"}));
  EXPECT_EQ(run_events, (std::vector<RunEventKind>{RunEventKind::Ready, RunEventKind::ExitRequested,
                                                   RunEventKind::Exit}));
  EXPECT_FALSE(post_task(app, [](App&) {}));

  // The exit wrote the main window, never the pop-up.
  std::ifstream file(home.path() / "config" / "com.pellora.backend-test" / ".window-state.json");
  ASSERT_TRUE(file) << "no window-state file";
  const auto saved = nlohmann::json::parse(file);
  EXPECT_TRUE(saved.contains("main"));
  EXPECT_FALSE(saved.contains("signin-0"));
  // The file holds the page area's size, as it was at the close.
  EXPECT_EQ(saved["main"]["width"], 800);
  EXPECT_EQ(saved["main"]["height"], 500);
}

}  // namespace
}  // namespace pellora::platform
