// A test edition whose main entry names only its label, create flag and a local page: every other
// key takes the window defaults.
#include <gtest/gtest.h>

#include "platform/config.h"
#include "shell/context.h"

namespace pellora::shell {
namespace {

TEST(SparseEdition, AbsentKeysTakeTheWindowDefaults) {
  auto c = make_shell_config();
  EXPECT_EQ(c.source_file, "local-main.json");
  const auto* w = platform::find_window_entry(c, "main");
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(w->create);  // given
  EXPECT_EQ(w->url.kind, platform::WindowUrl::Kind::Local);
  EXPECT_EQ(w->url.local_path, "index.html");
  EXPECT_FALSE(w->title.has_value());
  EXPECT_EQ(w->width, 800);
  EXPECT_EQ(w->height, 600);
  EXPECT_TRUE(w->drag_drop_enabled && w->resizable && w->maximizable && w->minimizable &&
              w->closable && w->focus && w->focusable && w->visible && w->decorations &&
              w->shadow && w->allow_link_preview && w->general_autofill_enabled);
  EXPECT_FALSE(w->center || w->fullscreen || w->maximized || w->transparent ||
               w->always_on_top || w->always_on_bottom || w->visible_on_all_workspaces ||
               w->content_protected || w->skip_taskbar || w->no_redirection_bitmap ||
               w->incognito || w->zoom_hotkeys_enabled || w->browser_extensions_enabled ||
               w->use_https_scheme || w->javascript_disabled);
  EXPECT_FALSE(w->min_width || w->min_height || w->max_width || w->max_height || w->x || w->y ||
               w->background_color || w->user_agent || w->proxy_url || w->devtools ||
               w->parent || w->window_classname || w->theme);
}

TEST(SparseEdition, AnEntryWithoutKeysIsTheDefaultWindow) {
  platform::WindowEntry e;
  EXPECT_EQ(e.label, "main");
  EXPECT_TRUE(e.create);
  EXPECT_EQ(e.url.kind, platform::WindowUrl::Kind::Local);
  EXPECT_EQ(e.url.local_path, "index.html");
}

}  // namespace
}  // namespace pellora::shell
