// The engine is told to skip GPU buffer sharing only on X11 without a render node, and a value
// the user set for the switch always stands. The GL driver's early load ends with its thread
// joined and its display closed, whether or not it found a driver.
#include <glib/gstdio.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/gtk/gtk_app.h"

namespace pellora::platform::gtk {
namespace {

constexpr const char* SWITCH = "WEBKIT_DISABLE_DMABUF_RENDERER";

struct TempFolder {
  std::string path;
  TempFolder() {
    g_autofree gchar* made = g_dir_make_tmp("dri-XXXXXX", nullptr);
    path = made ? made : "";
  }
  ~TempFolder() {
    g_autoptr(GDir) dir = g_dir_open(path.c_str(), 0, nullptr);
    while (const char* name = dir ? g_dir_read_name(dir) : nullptr) {
      g_remove((path + "/" + name).c_str());
    }
    g_rmdir(path.c_str());
  }
  void add(const char* name) const {
    g_file_set_contents((path + "/" + name).c_str(), "", 0, nullptr);
  }
};

TEST(RendererChoice, ARenderNodeIsARenderDEntry) {
  EXPECT_FALSE(has_render_node("/nonexistent/dri"));
  TempFolder dri;
  ASSERT_FALSE(dri.path.empty());
  EXPECT_FALSE(has_render_node(dri.path.c_str()));
  dri.add("card0");  // a display controller alone renders nothing
  dri.add("by-path");
  EXPECT_FALSE(has_render_node(dri.path.c_str()));
  dri.add("renderD128");
  EXPECT_TRUE(has_render_node(dri.path.c_str()));
}

TEST(RendererChoice, SetOnX11WithoutAGpuAndNeverOverTheUsersValue) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
  ASSERT_EQ(unsetenv(SWITCH), 0);
  EXPECT_EQ(choose_renderer(), !has_render_node("/dev/dri"));  // Xvfb is an X11 display
  const char* chosen = std::getenv(SWITCH);
  if (has_render_node("/dev/dri")) {
    EXPECT_EQ(chosen, nullptr) << "a machine with a GPU keeps buffer sharing";
  } else {
    ASSERT_NE(chosen, nullptr);
    EXPECT_STREQ(chosen, "1");
  }

  ASSERT_EQ(setenv(SWITCH, "0", 1), 0);
  choose_renderer();
  EXPECT_STREQ(std::getenv(SWITCH), "0");
}

TEST(RendererChoice, ExtensionsAreWholeWordsOfTheList) {
  const struct {
    const char* list;
    bool found;
  } cases[] = {
      {"EGL_EXT_platform_base EGL_MESA_platform_surfaceless EGL_KHR_debug", true},
      {"EGL_MESA_platform_surfaceless", true},
      {"EGL_MESA_platform_surfaceless_extra EGL_KHR_debug", false},
      {"XEGL_MESA_platform_surfaceless", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(has_extension(c.list, "EGL_MESA_platform_surfaceless"), c.found) << c.list;
  }
}

bool load_and_wait(WebKitWebView* view, const char* html) {
  bool finished = false;
  const gulong handler = g_signal_connect(
      view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer done) {
        if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(done) = true;
      }),
      &finished);
  webkit_web_view_load_html(view, html, "about:blank");
  const gint64 deadline = g_get_monotonic_time() + 30 * G_USEC_PER_SEC;
  while (!finished && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
  g_signal_handler_disconnect(view, handler);
  return finished;
}

TEST(RendererChoice, TheDriverLoadEndsWithItsThreadJoinedAndItsDisplayClosed) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
  ASSERT_EQ(setenv(SWITCH, "1", 1), 0);  // the renderer the program picks where the load runs
  App app;
  app.native = {new NativeApp(), [](NativeApp* part) { delete part; }};
  end_gl_driver_load(app);  // an end without a start
  EXPECT_FALSE(app.native->gl_driver_load.joinable());

  // As the program does it: the load runs while the first view is made and starts its page; it
  // ends once that is done, and the view goes on drawing with the engine's own display.
  start_gl_driver_load(app);
  EXPECT_TRUE(app.native->gl_driver_load.joinable());
  start_gl_driver_load(app);  // a second start while the first runs keeps the one thread
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  EXPECT_TRUE(load_and_wait(WEBKIT_WEB_VIEW(view), "<p>first</p>"));
  end_gl_driver_load(app);
  EXPECT_FALSE(app.native->gl_driver_load.joinable());
  EXPECT_EQ(app.native->gl_driver_display, nullptr);
  end_gl_driver_load(app);
  EXPECT_TRUE(load_and_wait(WEBKIT_WEB_VIEW(view), "<p>second</p>"));
  gtk_widget_destroy(window);
}

}  // namespace
}  // namespace pellora::platform::gtk
