// Capture and restore on real GTK windows (run under a private Xvfb display, no window manager, so
// the X server places windows exactly where they ask to be).
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gtk/window_state_gtk.h"
#include "platform/window_state/tracker.h"

namespace ws = pellora::platform::window_state;
namespace pg = pellora::platform::gtk;

namespace {

// Runs the main loop until `done` holds or five seconds have passed.
bool pump_until(const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

void pump_a_while() {
  pump_until([start = std::chrono::steady_clock::now()] {
    return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(300);
  });
}

// What the running application does with a window's saved geometry and its reports, on a tracker
// of the test's own.
bool restore(GtkWindow* window, const ws::WindowStateTracker& tracker, std::string_view label,
             bool configured_visible) {
  const ws::Restoration restored = ws::restoration(tracker, label, configured_visible);
  if (restored.geometry) pg::apply_geometry(window, *restored.geometry);
  return restored.shown;
}

void watch(GtkWindow* window, ws::WindowStateTracker& tracker, std::string label) {
  pg::watch_window(window, [window, &tracker, label](pg::WindowChange change) {
    if (change == pg::WindowChange::Hidden) {
      ws::remember_hidden(tracker, label);
    } else if (auto now = pg::current_geometry(window)) {
      ws::remember(tracker, label, *now);
    }
  });
}

class WindowStateGtkTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }

  GtkWindow* make_window() {
    GtkWidget* w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(w), 400, 300);
    windows_.push_back(w);
    return GTK_WINDOW(w);
  }
  void TearDown() override {
    for (GtkWidget* w : windows_) gtk_widget_destroy(w);
    pump_a_while();
  }

  std::vector<GtkWidget*> windows_;
};

TEST_F(WindowStateGtkTest, AppliedSizeAndPositionAreWhatACaptureReadsBack) {
  GtkWindow* window = make_window();
  const ws::WindowGeometry saved{.width = 640,
                                 .height = 480,
                                 .x = 100,
                                 .y = 120,
                                 .prev_x = 100,
                                 .prev_y = 120,
                                 .decorated = false};
  pg::apply_geometry(window, saved);
  gtk_widget_show_all(GTK_WIDGET(window));

  ws::WindowGeometry now;
  bool settled = pump_until([&] {
    now = pg::capture_geometry(window);
    return gtk_widget_get_mapped(GTK_WIDGET(window)) && now.x == 100 && now.y == 120 &&
           now.width == 640 && now.height == 480;
  });
  EXPECT_TRUE(settled) << now.width << "x" << now.height << "+" << now.x << "+" << now.y;
  EXPECT_EQ(now, saved);
}

// The saved size is the page area's: a menu bar above the page adds to the window, and a capture
// of the restored window reads back the very size that was saved.
TEST_F(WindowStateGtkTest, TheSizeIsThePageAreaBelowTheMenuBar) {
  GtkWindow* window = make_window();
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget* bar = gtk_menu_bar_new();
  gtk_menu_shell_append(GTK_MENU_SHELL(bar), gtk_menu_item_new_with_label("File"));
  GtkWidget* page = gtk_drawing_area_new();
  gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
  gtk_box_pack_end(GTK_BOX(box), page, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window), box);
  gtk_widget_show_all(box);
  const int chrome = pg::chrome_height(window);
  ASSERT_GT(chrome, 0);

  const ws::WindowGeometry saved{
      .width = 640, .height = 480, .x = 100, .y = 120, .prev_x = 100, .prev_y = 120};
  pg::apply_geometry(window, saved);
  gtk_widget_show(GTK_WIDGET(window));
  int width = 0, height = 0;
  bool settled = pump_until([&] {
    gtk_window_get_size(window, &width, &height);
    return gtk_widget_get_mapped(GTK_WIDGET(window)) && height == 480 + chrome &&
           gtk_widget_get_allocated_height(page) == 480;
  });
  EXPECT_TRUE(settled) << width << "x" << height << ", page "
                       << gtk_widget_get_allocated_width(page) << "x"
                       << gtk_widget_get_allocated_height(page) << ", bar " << chrome;
  EXPECT_EQ(gtk_widget_get_allocated_height(bar), chrome);
  EXPECT_EQ(gtk_widget_get_allocated_width(page), 640);
  EXPECT_EQ(pg::capture_geometry(window), saved);

  // Without its bar the window's whole height is page.
  gtk_widget_hide(bar);
  EXPECT_EQ(pg::chrome_height(window), 0);
  EXPECT_EQ(pg::capture_geometry(window).height, static_cast<uint32_t>(480 + chrome));
}

TEST_F(WindowStateGtkTest, AWatchedWindowKeepsTheTrackerCurrentUntilItIsDestroyed) {
  auto tracker = ws::open_window_state({}, {});
  GtkWindow* window = make_window();
  // Nothing saved: the entry's own visibility decides.
  ASSERT_TRUE(restore(window, tracker, "main", true));
  ASSERT_FALSE(restore(window, tracker, "main", false));
  watch(window, tracker, "main");
  gtk_window_move(window, 50, 60);
  gtk_widget_show_all(GTK_WIDGET(window));
  ASSERT_TRUE(pump_until([&] {
    auto g = ws::saved_geometry(tracker, "main");
    return g && g->x == 50 && g->y == 60 && g->width == 400;
  }));

  gtk_window_move(window, 300, 200);
  gtk_window_resize(window, 500, 350);
  ASSERT_TRUE(pump_until([&] {
    auto g = ws::saved_geometry(tracker, "main");
    return g && g->x == 300 && g->y == 200 && g->width == 500 && g->height == 350;
  })) << ws::saved_geometry(tracker, "main")->x;
  EXPECT_EQ(ws::saved_geometry(tracker, "main")->prev_x, 300);
  EXPECT_TRUE(ws::saved_geometry(tracker, "main")->visible);

  // Closing destroys the window; the state it had while open is what stays.
  auto before = *ws::saved_geometry(tracker, "main");
  gtk_widget_destroy(GTK_WIDGET(window));
  windows_.clear();
  pump_a_while();
  EXPECT_EQ(ws::saved_geometry(tracker, "main"), before);
}

// A hide is remembered, but a saved hide never keeps a window away that its configuration shows:
// a main window restored hidden would leave a program the user can neither see nor close.
TEST_F(WindowStateGtkTest, ADeliberateHideIsRememberedButAConfiguredWindowStillShows) {
  auto tracker = ws::open_window_state({}, {});
  GtkWindow* window = make_window();
  watch(window, tracker, "report");
  gtk_widget_show_all(GTK_WIDGET(window));
  ASSERT_TRUE(pump_until([&] { return ws::saved_geometry(tracker, "report").has_value(); }));
  auto shown = *ws::saved_geometry(tracker, "report");
  gtk_widget_hide(GTK_WIDGET(window));
  ASSERT_TRUE(pump_until([&] { return !ws::saved_geometry(tracker, "report")->visible; }));
  shown.visible = false;
  EXPECT_EQ(ws::saved_geometry(tracker, "report"), shown) << "the on-screen geometry stays";

  EXPECT_TRUE(restore(make_window(), tracker, "report", true));
  EXPECT_FALSE(restore(make_window(), tracker, "report", false));
}

// Edited or stale files: whatever the file says, the window opens on screen, inside the work
// area, with its top edge reachable. The display is 1920x1080 with one monitor.
TEST_F(WindowStateGtkTest, EveryRestoredWindowIsOnScreenAndFitsTheMonitor) {
  struct Case {
    const char* name;
    ws::WindowGeometry saved;
    enum { Kept, Centred, Whole } place;  // Whole: made smaller, moved wholly onto the screen
  };
  const uint32_t huge = 4294967295u;
  const std::vector<Case> cases = {
      {"ordinary", {.width = 640, .height = 480, .x = 100, .y = 120}, Case::Kept},
      {"huge size", {.width = 40000, .height = 40000, .x = 0, .y = 0}, Case::Kept},
      {"largest size", {.width = huge, .height = huge, .x = 10, .y = 10}, Case::Whole},
      {"too wide, hanging off the right",
       {.width = 2000, .height = 480, .x = 300, .y = 120},
       Case::Whole},
      {"last pixel", {.width = 640, .height = 480, .x = 1919, .y = 1079}, Case::Centred},
      {"only a sliver across", {.width = 640, .height = 480, .x = 1870, .y = 100}, Case::Centred},
      {"top edge above the screen",
       {.width = 640, .height = 480, .x = 100, .y = -30},
       Case::Centred},
      {"far above the screen", {.width = 640, .height = 480, .x = 100, .y = -5000}, Case::Centred},
      {"left of the screen", {.width = 640, .height = 480, .x = -600, .y = 100}, Case::Centred},
      {"partly left, top edge reachable",
       {.width = 640, .height = 480, .x = -500, .y = 100},
       Case::Kept},
      {"most negative",
       {.width = 640, .height = 480, .x = INT32_MIN, .y = INT32_MIN},
       Case::Centred},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GtkWindow* window = make_window();
    ws::WindowGeometry saved = c.saved;
    saved.prev_x = saved.x;
    saved.prev_y = saved.y;
    pg::apply_geometry(window, saved);
    gtk_widget_show_all(GTK_WIDGET(window));
    ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
    pump_a_while();
    const auto now = pg::capture_geometry(window);
    EXPECT_LE(now.width, 1920u);
    EXPECT_LE(now.height, 1080u);
    EXPECT_GE(now.width, 1u);
    // The top edge: at least 100 px of it (or the whole width) on the screen, and 40 px down.
    const int left = std::max(now.x, 0), right = std::min(now.x + int(now.width), 1920);
    EXPECT_GE(right - left, std::min(100, int(now.width))) << now.x << "," << now.y;
    EXPECT_GE(now.y, 0);
    EXPECT_LE(now.y + 40, 1080);
    if (c.place == Case::Kept) {
      EXPECT_EQ(now.x, saved.x);
      EXPECT_EQ(now.y, saved.y);
    } else if (c.place == Case::Whole) {
      EXPECT_GE(now.x, 0);
      EXPECT_LE(now.x + int(now.width), 1920);
      EXPECT_LE(now.y + int(now.height), 1080);
    } else {
      // Centred on the monitor instead.
      EXPECT_EQ(now.x, (1920 - int(now.width)) / 2);
      EXPECT_EQ(now.y, (1080 - int(now.height)) / 2);
    }
  }
}

TEST_F(WindowStateGtkTest, SigninWindowsAreNeitherWatchedNorRestored) {
  auto tracker = ws::open_window_state({}, {});
  tracker.states.emplace_back("signin-0", ws::WindowGeometry{.width = 9, .height = 9});
  GtkWindow* window = make_window();
  ASSERT_TRUE(restore(window, tracker, "signin-0", true));
  watch(window, tracker, "signin-0");
  gtk_widget_show_all(GTK_WIDGET(window));
  pump_a_while();
  int w = 0, h = 0;
  gtk_window_get_size(window, &w, &h);
  EXPECT_EQ(w, 400);
  EXPECT_EQ(tracker.states.size(), 1u);
}

// A position on a screen that is no longer attached would leave the window unreachable; the
// window is left where the system puts it instead.
TEST_F(WindowStateGtkTest, APositionOnNoMonitorIsNotApplied) {
  GtkWindow* window = make_window();
  pg::apply_geometry(
      window,
      {.width = 640, .height = 480, .x = 50000, .y = 40000, .prev_x = 50000, .prev_y = 40000});
  gtk_widget_show_all(GTK_WIDGET(window));
  ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
  pump_a_while();
  auto now = pg::capture_geometry(window);
  EXPECT_LT(now.x, 1920);
  EXPECT_LT(now.y, 1080);
  EXPECT_EQ(now.width, 640u);
}

}  // namespace
