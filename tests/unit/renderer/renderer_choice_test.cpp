// The engine is told to skip GPU buffer sharing only on X11 without a render node, and a value
// the user set for the switch always stands.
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
  choose_renderer();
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

}  // namespace
}  // namespace pellora::platform::gtk
