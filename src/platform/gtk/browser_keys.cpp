// The keys and mouse buttons users expect of a browser view: Ctrl+F find in page, Ctrl+P print,
// Alt+Left / Alt+Right and the mouse's back and forward buttons for history, F5 reload. A key the
// window's menu binds stays the menu's; find and print go to the page first, and the shell acts on
// them only when the page leaves them (a web application with a search of its own takes Ctrl+F).
// History moves are navigations like any other: the window's navigation hook judges them.
#include <string>

#include "platform/gtk/gtk_app.h"

namespace pellora::platform::gtk {
namespace {

constexpr guint kMouseBack = 8;
constexpr guint kMouseForward = 9;

// The bar's signals carry the window's record: the record goes before the bar's widgets do, and
// nothing the bar signals arrives while its window is being destroyed.
void close_find_bar(Window& window) {
  webkit_find_controller_search_finish(webkit_web_view_get_find_controller(window.view));
  gtk_widget_hide(window.find_bar->box);
  gtk_widget_grab_focus(GTK_WIDGET(window.view));
}

constexpr auto kFindOptions =
    WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;

void search(Window& window) {
  const FindBar& bar = *window.find_bar;
  WebKitFindController* finder = webkit_web_view_get_find_controller(window.view);
  const char* text = gtk_entry_get_text(GTK_ENTRY(bar.entry));
  if (!text || !*text) {
    webkit_find_controller_search_finish(finder);
    gtk_label_set_text(bar.matches, "");
    return;
  }
  webkit_find_controller_search(finder, text, kFindOptions, G_MAXUINT);
  // The engine's "found" reports of a next or previous match count only the match it moved to;
  // the count of the bar comes from counting the whole page, once per text.
  webkit_find_controller_count_matches(finder, text, kFindOptions, G_MAXUINT);
}

void on_search_changed(GtkSearchEntry*, gpointer data) { search(*static_cast<Window*>(data)); }

void on_next(GtkWidget*, gpointer data) {
  auto* window = static_cast<Window*>(data);
  webkit_find_controller_search_next(webkit_web_view_get_find_controller(window->view));
}

void on_previous(GtkWidget*, gpointer data) {
  auto* window = static_cast<Window*>(data);
  webkit_find_controller_search_previous(webkit_web_view_get_find_controller(window->view));
}

void on_stop(GtkWidget*, gpointer data) { close_find_bar(*static_cast<Window*>(data)); }

void on_counted(WebKitFindController*, guint count, gpointer label) {
  const std::string text = count == 0   ? std::string("No matches")
                           : count == 1 ? std::string("1 match")
                                        : std::to_string(count) + " matches";
  gtk_label_set_text(GTK_LABEL(label), text.c_str());
}

void on_not_found(WebKitFindController*, gpointer label) {
  gtk_label_set_text(GTK_LABEL(label), "No matches");
}

GtkWidget* icon_button(const char* icon, const char* tooltip) {
  GtkWidget* button = gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_BUTTON);
  gtk_widget_set_tooltip_text(button, tooltip);
  gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
  return button;
}

FindBar& make_find_bar(Window& window) {
  FindBar& bar = window.find_bar.emplace();
  bar.box = Ref<GtkWidget>::share(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6));
  g_object_set(bar.box, "margin", 4, nullptr);
  bar.entry = Ref<GtkSearchEntry>::share(GTK_SEARCH_ENTRY(gtk_search_entry_new()));
  gtk_entry_set_placeholder_text(GTK_ENTRY(bar.entry), "Find in page");
  gtk_entry_set_width_chars(GTK_ENTRY(bar.entry), 28);
  bar.matches = Ref<GtkLabel>::share(GTK_LABEL(gtk_label_new("")));
  GtkWidget* previous = icon_button("go-up-symbolic", "Previous match");
  GtkWidget* next = icon_button("go-down-symbolic", "Next match");
  GtkWidget* close = icon_button("window-close-symbolic", "Close");
  g_signal_connect(bar.entry, "search-changed", G_CALLBACK(on_search_changed), &window);
  g_signal_connect(bar.entry, "activate", G_CALLBACK(on_next), &window);
  g_signal_connect(bar.entry, "next-match", G_CALLBACK(on_next), &window);
  g_signal_connect(bar.entry, "previous-match", G_CALLBACK(on_previous), &window);
  g_signal_connect(bar.entry, "stop-search", G_CALLBACK(on_stop), &window);
  g_signal_connect(previous, "clicked", G_CALLBACK(on_previous), &window);
  g_signal_connect(next, "clicked", G_CALLBACK(on_next), &window);
  g_signal_connect(close, "clicked", G_CALLBACK(on_stop), &window);
  // Tied to the label, so the engine's answers stop when the bar goes with its window.
  WebKitFindController* finder = webkit_web_view_get_find_controller(window.view);
  g_signal_connect_object(finder, "counted-matches", G_CALLBACK(on_counted), bar.matches.get(),
                          GConnectFlags(0));
  g_signal_connect_object(finder, "failed-to-find-text", G_CALLBACK(on_not_found),
                          bar.matches.get(), GConnectFlags(0));

  GtkBox* row = GTK_BOX(bar.box);
  gtk_box_pack_start(row, GTK_WIDGET(bar.entry), FALSE, FALSE, 0);
  gtk_box_pack_start(row, previous, FALSE, FALSE, 0);
  gtk_box_pack_start(row, next, FALSE, FALSE, 0);
  gtk_box_pack_start(row, GTK_WIDGET(bar.matches), FALSE, FALSE, 0);
  gtk_box_pack_end(row, close, FALSE, FALSE, 0);
  gtk_widget_show_all(bar.box);
  // Right above the page.
  gtk_box_pack_end(window.layout, bar.box, FALSE, FALSE, 0);
  return bar;
}

void open_find_bar(Window& window) {
  const FindBar& bar = window.find_bar ? *window.find_bar : make_find_bar(window);
  gtk_widget_show(bar.box);
  gtk_widget_grab_focus(GTK_WIDGET(bar.entry));  // selects what was searched before
  search(window);
}

// The print dialog runs its own loop until it closes; it starts from the event loop rather than
// inside the key handler. The idle holds the view, not our record.
void print(Window& window) {
  run_when_idle(G_PRIORITY_DEFAULT_IDLE, [view = window.view] {
    GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
    if (gtk_widget_in_destruction(GTK_WIDGET(view)) || !GTK_IS_WINDOW(toplevel)) return;
    // A print job the operation started keeps what it needs.
    g_autoptr(WebKitPrintOperation) operation = webkit_print_operation_new(view);
    webkit_print_operation_run_dialog(operation, GTK_WINDOW(toplevel));
  });
}

void go_back(Window& window) {
  if (webkit_web_view_can_go_back(window.view)) webkit_web_view_go_back(window.view);
}

void go_forward(Window& window) {
  if (webkit_web_view_can_go_forward(window.view)) webkit_web_view_go_forward(window.view);
}

void reload(Window& window) {
  if (!reload_if_no_live_page(window)) webkit_web_view_reload(window.view);
}

// The window's own accelerators (its menu's) come first: a browser key the menu binds is the
// menu's.
bool menu_binds(const Window& window, guint key, GdkModifierType modifiers) {
  if (!window.accelerators) return false;
  guint count = 0;
  gtk_accel_group_query(window.accelerators, key, modifiers, &count);
  return count > 0;
}

enum class BrowserKey { None, Find, Print, Back, Forward, Reload };

BrowserKey browser_key(const Window& window, const GdkEventKey* event) {
  const auto modifiers =
      static_cast<GdkModifierType>(event->state & gtk_accelerator_get_default_mod_mask());
  const guint key = gdk_keyval_to_lower(event->keyval);
  if (menu_binds(window, key, modifiers)) return BrowserKey::None;
  if (modifiers == GDK_CONTROL_MASK && key == GDK_KEY_f) return BrowserKey::Find;
  if (modifiers == GDK_CONTROL_MASK && key == GDK_KEY_p) return BrowserKey::Print;
  if ((modifiers == GDK_MOD1_MASK && key == GDK_KEY_Left) ||
      (modifiers == 0 && key == GDK_KEY_Back)) {
    return BrowserKey::Back;
  }
  if ((modifiers == GDK_MOD1_MASK && key == GDK_KEY_Right) ||
      (modifiers == 0 && key == GDK_KEY_Forward)) {
    return BrowserKey::Forward;
  }
  if (modifiers == 0 && (key == GDK_KEY_F5 || key == GDK_KEY_Reload)) return BrowserKey::Reload;
  return BrowserKey::None;
}

// Find and print are what web applications replace with their own (a search of their records, a
// printable report), so the page has them first. The history and reload keys stay the shell's:
// the engine reports Alt+Left and Alt+Right as taken by every page, so they would never come back.
bool page_first(BrowserKey key) { return key == BrowserKey::Find || key == BrowserKey::Print; }

bool act_on(Window& window, BrowserKey key) {
  switch (key) {
    case BrowserKey::Find:
      open_find_bar(window);
      return true;
    case BrowserKey::Print:
      print(window);
      return true;
    case BrowserKey::Back:
      go_back(window);
      return true;
    case BrowserKey::Forward:
      go_forward(window);
      return true;
    case BrowserKey::Reload:
      reload(window);
      return true;
    case BrowserKey::None:
      return false;
  }
  return false;
}

// A key the page has first passes on to the view, which hands it to the page; one the page leaves
// comes back to the view (on_key_left_by_page). With the focus on the window's own widgets (the
// find bar's entry) every browser key is acted on here.
gboolean on_key(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* window = static_cast<Window*>(data);
  const BrowserKey key = browser_key(*window, event);
  GtkWidget* focus = gtk_window_get_focus(window->window);
  GtkWidget* view = GTK_WIDGET(window->view.get());
  const bool page_has_focus = focus && (focus == view || gtk_widget_is_ancestor(focus, view));
  if (page_has_focus && page_first(key)) return FALSE;
  return act_on(*window, key) ? TRUE : FALSE;
}

// The view's own handler stops every key it sends to the page, so this runs only for a key the
// page did not take, which the engine then sends through the window once more.
gboolean on_key_left_by_page(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* window = static_cast<Window*>(data);
  const BrowserKey key = browser_key(*window, event);
  return page_first(key) && act_on(*window, key) ? TRUE : FALSE;
}

gboolean on_button(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* window = static_cast<Window*>(data);
  if (event->type != GDK_BUTTON_PRESS) return FALSE;
  if (event->button == kMouseBack) {
    go_back(*window);
    return TRUE;
  }
  if (event->button == kMouseForward) {
    go_forward(*window);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

void connect_browser_keys(App&, Window& window) {
  g_signal_connect(window.window, "key-press-event", G_CALLBACK(on_key), &window);
  g_signal_connect_after(window.view, "key-press-event", G_CALLBACK(on_key_left_by_page), &window);
  g_signal_connect(window.view, "button-press-event", G_CALLBACK(on_button), &window);
}

}  // namespace pellora::platform::gtk
