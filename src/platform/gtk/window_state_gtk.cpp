#include "platform/gtk/window_state_gtk.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "platform/gtk/owned.h"
#include "platform/window_state/placement.h"

namespace pellora::platform::gtk {
namespace {

using window_state::WindowGeometry;
using window_state::WindowStateTracker;

int to_int(uint32_t v) { return static_cast<int>(std::min<uint32_t>(v, INT_MAX)); }

window_state::Monitors monitors_of(GtkWindow* window) {
  window_state::Monitors found;
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  const int count = display ? gdk_display_get_n_monitors(display) : 0;
  GdkMonitor* primary = display ? gdk_display_get_primary_monitor(display) : nullptr;
  for (int i = 0; i < count; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    if (!monitor) continue;
    GdkRectangle area, work;
    gdk_monitor_get_geometry(monitor, &area);
    gdk_monitor_get_workarea(monitor, &work);
    if (area.width <= 0 || area.height <= 0) continue;
    if (monitor == primary) found.primary = found.list.size();
    const window_state::Rect whole{area.x, area.y, area.width, area.height};
    found.list.push_back({whole, work.width > 0 && work.height > 0
                                     ? window_state::Rect{work.x, work.y, work.width, work.height}
                                     : whole});
  }
  return found;
}

// Owned by the window it watches: freed, and a queued capture cancelled, when the window is
// finalized.
struct Watch {
  static constexpr char kObjectKey[] = "pellora-window-state-watch";
  Watch() = default;
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;
  ~Watch() {
    if (pending) g_source_remove(pending);
  }

  GtkWindow* window = nullptr;  // the window that owns this record
  WindowStateTracker* tracker = nullptr;
  std::string label;
  guint pending = 0;       // idle source of a queued capture
  bool destroyed = false;  // set by "destroy", which follows the hide that every destruction makes
};

gboolean capture_when_idle(gpointer data) {
  auto* watch = static_cast<Watch*>(data);
  watch->pending = 0;
  if (watch->destroyed) return G_SOURCE_REMOVE;
  GtkWidget* widget = GTK_WIDGET(watch->window);
  if (gtk_widget_get_mapped(widget)) {
    remember_window(*watch->tracker, watch->label, watch->window);
  } else if (!gtk_widget_get_visible(widget)) {
    // Hidden by the program while it lives. GTK no longer knows where a hidden window is, so the
    // geometry it had on screen is kept and only the visibility changes.
    auto known = window_state::saved_geometry(*watch->tracker, watch->label);
    if (known) {
      known->visible = false;
      window_state::remember(*watch->tracker, watch->label, *known);
    }
  }
  return G_SOURCE_REMOVE;
}

// GTK updates the size it reports only after the configure event's own handlers ran, so the
// capture is queued and taken once the event has been handled; a burst of events during a drag
// gives one capture.
void queue_capture(Watch* watch) {
  if (!watch->pending) watch->pending = g_idle_add(capture_when_idle, watch);
}

gboolean on_configure(GtkWidget*, GdkEvent*, gpointer data) {
  queue_capture(static_cast<Watch*>(data));
  return FALSE;
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState*, gpointer data) {
  queue_capture(static_cast<Watch*>(data));
  return FALSE;
}

// GTK hides a window before it announces its destruction, so a hide is judged only once the
// event that caused it has been handled: by then a destroyed window has said so.
void on_hide(GtkWidget*, gpointer data) { queue_capture(static_cast<Watch*>(data)); }

void on_destroy(GtkWidget*, gpointer data) {
  auto* watch = static_cast<Watch*>(data);
  watch->destroyed = true;
  if (watch->pending) {
    g_source_remove(watch->pending);
    watch->pending = 0;
  }
}

int bar_height(GtkWidget* widget) {
  if (!GTK_IS_MENU_BAR(widget) || !gtk_widget_get_visible(widget)) return 0;
  int minimum = 0, natural = 0;
  gtk_widget_get_preferred_height(widget, &minimum, &natural);
  return std::max(natural, 0);
}

}  // namespace

int chrome_height(GtkWindow* window) {
  GtkWidget* content = gtk_bin_get_child(GTK_BIN(window));
  if (!content) return 0;
  int height = bar_height(content);
  if (GTK_IS_CONTAINER(content)) {
    g_autoptr(GList) children = gtk_container_get_children(GTK_CONTAINER(content));
    for (GList* it = children; it; it = it->next) height += bar_height(GTK_WIDGET(it->data));
  }
  return height;
}

WindowGeometry capture_geometry(GtkWindow* window) {
  WindowGeometry g;
  int width = 0, height = 0, x = 0, y = 0;
  gtk_window_get_size(window, &width, &height);
  gtk_window_get_position(window, &x, &y);
  g.width = static_cast<uint32_t>(std::max(width, 0));
  g.height = static_cast<uint32_t>(std::max(height - chrome_height(window), 0));
  g.x = x;
  g.y = y;
  g.prev_x = x;
  g.prev_y = y;
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  GdkWindowState state = surface ? gdk_window_get_state(surface) : GdkWindowState(0);
  g.maximized = (state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  g.fullscreen = (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  g.visible = gtk_widget_get_visible(GTK_WIDGET(window));
  g.decorated = gtk_window_get_decorated(window);
  return g;
}

bool apply_geometry(GtkWindow* window, const WindowGeometry& g) {
  gtk_window_set_decorated(window, g.decorated);
  const int chrome = chrome_height(window);
  int width = to_int(g.width), height = to_int(g.height);
  if (width <= 0 || height <= 0) {
    gtk_window_get_default_size(window, &width, &height);
    height -= chrome;
  }
  const bool stretched = g.maximized || g.fullscreen;
  int x = stretched ? g.prev_x : g.x;
  int y = stretched ? g.prev_y : g.y;

  const window_state::Placement placed =
      window_state::fit_to_monitors(monitors_of(window), {x, y, width, height}, {0, chrome});
  x = placed.x;
  y = placed.y;
  width = placed.width;
  height = placed.height;
  gtk_window_set_default_size(window, width, height + chrome);
  gtk_window_resize(window, width, height + chrome);
  gtk_window_move(window, x, y);
  if (g.maximized) {
    gtk_window_maximize(window);
  } else {
    gtk_window_unmaximize(window);
  }
  if (g.fullscreen) {
    gtk_window_fullscreen(window);
  } else {
    gtk_window_unfullscreen(window);
  }
  return g.visible;
}

bool restore_window(GtkWindow* window, const WindowStateTracker& tracker, std::string_view label,
                    bool configured_visible) {
  auto saved = window_state::saved_geometry(tracker, label);
  if (!saved) return configured_visible;
  // A window that ended hidden still opens when its configuration shows it: a main window kept
  // hidden would leave a running program the user can neither see nor close.
  return apply_geometry(window, *saved) || configured_visible;
}

void remember_window(WindowStateTracker& tracker, std::string_view label, GtkWindow* window) {
  if (!window_state::is_tracked(label, tracker.filter)) return;
  GtkWidget* widget = GTK_WIDGET(window);
  if (gtk_widget_in_destruction(widget) || !gtk_widget_get_mapped(widget)) return;
  window_state::remember(tracker, label, capture_geometry(window));
}

void watch_window(GtkWindow* window, WindowStateTracker* tracker, std::string label) {
  if (!tracker || !window_state::is_tracked(label, tracker->filter)) return;
  Watch* watch = &record_of<Watch>(window);
  watch->window = window;
  watch->tracker = tracker;
  watch->label = std::move(label);
  g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), watch);
  g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state), watch);
  g_signal_connect(window, "hide", G_CALLBACK(on_hide), watch);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), watch);
}

}  // namespace pellora::platform::gtk
