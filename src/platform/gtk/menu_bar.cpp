// The application menu as a GTK menu bar on every window that has none of its own. Predefined
// items do their standard work in the window whose menu was used; own items go to the menu
// handlers.
#include <string>

#include "platform/gtk/gtk_app.h"
#include "platform/gtk/window_state_gtk.h"

namespace pellora::platform {
namespace gtk {
namespace {

// "&" marks the access key in the model; GTK marks it with "_", and a literal "_" is doubled.
std::string mnemonic_label(const std::string& label) {
  std::string out;
  for (std::size_t i = 0; i < label.size(); ++i) {
    const char c = label[i];
    if (c == '&') {
      if (i + 1 < label.size() && label[i + 1] == '&') {
        out += '&';
        ++i;
      } else {
        out += '_';
      }
    } else if (c == '_') {
      out += "__";
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<guint> keyval_of(const std::string& key) {
  if (key.empty()) return std::nullopt;
  if (key.size() == 1) {
    const guint value = gdk_unicode_to_keyval(static_cast<guint32>(g_ascii_tolower(key[0])));
    if (value & 0x01000000) return std::nullopt;  // no keyval of its own
    return value;
  }
  const guint value = gdk_keyval_from_name(key.c_str());
  if (value == GDK_KEY_VoidSymbol || value == 0) return std::nullopt;
  return value;
}

GdkModifierType modifiers_of(const Accelerator& accelerator) {
  int mods = 0;
  if (accelerator.primary) mods |= GDK_CONTROL_MASK;
  if (accelerator.shift) mods |= GDK_SHIFT_MASK;
  if (accelerator.alt) mods |= GDK_MOD1_MASK;
  if (accelerator.super) mods |= GDK_SUPER_MASK;
  return static_cast<GdkModifierType>(mods);
}

// A menu hangs in a pop-up window of its own, so the item names the window whose menu bar holds it.
struct ItemAction {
  App* app;
  MenuItem item;
  std::string window_label;
};

void show_about(Window& window) {
  // The about box carries an empty description: no name, version, authors, comments or links.
  GtkWidget* dialog = gtk_about_dialog_new();
  gtk_about_dialog_set_program_name(GTK_ABOUT_DIALOG(dialog), "");
  gtk_window_set_transient_for(GTK_WINDOW(dialog), window.window);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(dialog);
}

void run_predefined(Window& window, PredefinedKind kind) {
  auto edit = [&](const char* command) {
    webkit_web_view_execute_editing_command(window.view, command);
  };
  switch (kind) {
    case PredefinedKind::About:
      show_about(window);
      break;
    case PredefinedKind::Undo:
      edit(WEBKIT_EDITING_COMMAND_UNDO);
      break;
    case PredefinedKind::Redo:
      edit(WEBKIT_EDITING_COMMAND_REDO);
      break;
    case PredefinedKind::Cut:
      edit(WEBKIT_EDITING_COMMAND_CUT);
      break;
    case PredefinedKind::Copy:
      edit(WEBKIT_EDITING_COMMAND_COPY);
      break;
    case PredefinedKind::Paste:
      edit(WEBKIT_EDITING_COMMAND_PASTE);
      break;
    case PredefinedKind::SelectAll:
      edit(WEBKIT_EDITING_COMMAND_SELECT_ALL);
      break;
    case PredefinedKind::Fullscreen: {
      GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window.window));
      const bool full = gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN);
      if (full) {
        gtk_window_unfullscreen(window.window);
      } else {
        gtk_window_fullscreen(window.window);
      }
      break;
    }
    case PredefinedKind::Minimize:
      gtk_window_iconify(window.window);
      break;
    case PredefinedKind::Maximize: {
      if (gtk_window_is_maximized(window.window)) {
        gtk_window_unmaximize(window.window);
      } else {
        gtk_window_maximize(window.window);
      }
      break;
    }
    default:  // the core's own (platform/core/menu.cpp)
      break;
  }
}

void on_activate(GtkMenuItem*, gpointer data) {
  auto* action = static_cast<ItemAction*>(data);
  core::choose_menu_item(*action->app, action->window_label, action->item);
}

GtkWidget* make_item(App& app, Window& window, const MenuItem& item) {
  if (item.predefined == PredefinedKind::Separator) return gtk_separator_menu_item_new();
  const std::string label =
      item.predefined && item.label.empty() ? default_label(*item.predefined) : item.label;
  GtkWidget* widget = gtk_menu_item_new_with_mnemonic(mnemonic_label(label).c_str());
  gtk_widget_set_sensitive(widget, item.enabled);
  auto* action = new ItemAction{&app, item, window.shared->label};
  g_signal_connect_data(
      widget, "activate", G_CALLBACK(on_activate), action,
      [](gpointer data, GClosure*) { delete static_cast<ItemAction*>(data); }, GConnectFlags(0));

  std::optional<Accelerator> accelerator = item.accelerator;
  std::optional<Accelerator> shown;
  if (!accelerator && item.predefined) {
    if (auto shortcut = predefined_shortcut(*item.predefined)) {
      (shortcut->bound ? accelerator : shown) = shortcut->accelerator;
    }
  }
  GtkAccelLabel* accel_label = GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(widget)));
  if (accelerator) {
    if (auto key = keyval_of(accelerator->key)) {
      // Window accelerators are matched before the focused web view sees the key, so the
      // shortcuts work while the page has the focus.
      gtk_widget_add_accelerator(widget, "activate", window.accelerators, *key,
                                 modifiers_of(*accelerator), GTK_ACCEL_VISIBLE);
    }
  } else if (shown) {
    if (auto key = keyval_of(shown->key)) {
      gtk_accel_label_set_accel(accel_label, *key, modifiers_of(*shown));
    }
  }
  return widget;
}

GtkWidget* make_menu_bar(App& app, Window& window, const Menu& menu) {
  GtkWidget* bar = gtk_menu_bar_new();
  for (const Submenu& submenu : menu.submenus) {
    GtkWidget* top = gtk_menu_item_new_with_mnemonic(mnemonic_label(submenu.label).c_str());
    gtk_widget_set_sensitive(top, submenu.enabled);
    GtkWidget* items = gtk_menu_new();
    gtk_menu_set_accel_group(GTK_MENU(items), window.accelerators);
    const std::vector<bool> shown = shown_items(submenu.items);
    for (std::size_t index = 0; index < submenu.items.size(); ++index) {
      if (!shown[index]) continue;
      gtk_menu_shell_append(GTK_MENU_SHELL(items), make_item(app, window, submenu.items[index]));
    }
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), items);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
  }
  return bar;
}

}  // namespace

void attach_menu_bar(App& app, Window& window) {
  if (!app.menu || window.menu_bar) return;
  if (!window.accelerators) {
    window.accelerators = Ref<GtkAccelGroup>::adopt(gtk_accel_group_new());
    gtk_window_add_accel_group(window.window, window.accelerators);
  }
  window.menu_bar = Ref<GtkWidget>::share(make_menu_bar(app, window, *app.menu));
  gtk_box_pack_start(window.layout, window.menu_bar, FALSE, FALSE, 0);
  gtk_box_reorder_child(window.layout, window.menu_bar, 0);
  gtk_widget_show_all(window.menu_bar);
}

}  // namespace gtk

void native::run_window_command(App& app, std::string_view label, PredefinedKind kind) {
  if (gtk::Window* window = gtk::find_window(app, label)) gtk::run_predefined(*window, kind);
}

Status native::apply_menu(App& app) {
  for (gtk::Window* window : gtk::live_windows(app)) {
    // A window made before the menu keeps its page area: it grows by the bar.
    const int before = gtk::chrome_height(window->window);
    gtk::attach_menu_bar(app, *window);
    gtk::grow_for_chrome(*window, gtk::chrome_height(window->window) - before);
  }
  return ok();
}

}  // namespace pellora::platform
