// Windows and their web views, made from a WindowBuilder.
#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>

#include "platform/core/requested_place.h"
#include "platform/gtk/gtk_app.h"
#include "platform/gtk/window_state_gtk.h"

namespace pellora::platform {
namespace gtk {
namespace {

int pixels(double logical) { return static_cast<int>(std::lround(logical)); }

void add_script(WebKitUserContentManager* manager, const std::string& source,
                WebKitUserContentInjectedFrames frames) {
  g_autoptr(WebKitUserScript) script = webkit_user_script_new(
      source.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
}

// The bridge's entry point goes only into frames the permission table can admit: with no remote
// grant that is local content alone, and a remote page never even sees the function. (Remote
// grants are URL patterns the engine's own match patterns cannot express, so a table with one
// gives every frame the entry point and leaves the refusals to admission.)
void add_bridge_script(App& app, WebKitUserContentManager* manager) {
  const std::string local = std::string(LOCAL_SCHEME) + "://" + std::string(LOCAL_HOST) + "/*";
  const gchar* const only_local[] = {local.c_str(), nullptr};
  g_autoptr(WebKitUserScript) script = webkit_user_script_new(
      std::string(bridge::page_script()).c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
      bridge::admits_remote_callers(app.permissions) ? nullptr : only_local, nullptr);
  webkit_user_content_manager_add_script(manager, script);
}

Ref<WebKitUserContentManager> content_manager_for(App& app, const WindowBuilder& builder) {
  auto manager = Ref<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  // The bridge's entry point comes first, so every later script finds it.
  add_bridge_script(app, manager);
  // The opener's link handling belongs to every page of every window; whether a page may use it
  // is for the permission table to say.
  if (app.registered.opener) {
    add_opener_script(manager);
  }
  watch_open_requests(manager);
  add_blocked_notification_script(app, manager);
  for (const std::string& source : builder.main_frame_scripts) {
    add_script(manager, source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME);
  }
  return manager;
}

// Adds main-frame scripts to a manager that several web views share, each text once.
void share_scripts(WebKitUserContentManager* shared, const std::vector<std::string>& scripts) {
  std::set<std::string>& added = record_of<SharedContent>(shared).main_frame_scripts;
  for (const std::string& source : scripts) {
    if (added.insert(source).second) {
      add_script(shared, source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME);
    }
  }
}

Ref<WebKitSettings> settings_for(const WindowEntry& entry) {
  auto settings = Ref<WebKitSettings>::adopt(webkit_settings_new());
  webkit_settings_set_enable_developer_extras(settings, entry.devtools.value_or(false));
  webkit_settings_set_enable_javascript(settings, !entry.javascript_disabled);
  if (entry.user_agent) webkit_settings_set_user_agent(settings, entry.user_agent->c_str());
  return settings;
}

// The new view is floating, as every new widget is: the window's record takes it over.
WebKitWebView* make_web_view(App& app, const WindowBuilder& builder) {
  const Ref<WebKitSettings> settings = settings_for(builder.entry);
  WebKitWebView* related = nullptr;
  if (builder.features && builder.features->opener) {
    related = WEBKIT_WEB_VIEW(builder.features->opener.get());
  }
  GObject* made = nullptr;
  if (related) {
    // A related view shares its opener's web process and session, which keeps window.opener.
    // Its pages run the scripts of the opener's user content manager (the engine injects those
    // whatever manager the new view is given), so the pop-up's own main-frame scripts go there
    // too, once each. They then also reach the opener's pages, which is why such scripts test for
    // an opener before they act.
    WebKitUserContentManager* shared = webkit_web_view_get_user_content_manager(related);
    share_scripts(shared, builder.main_frame_scripts);
    made =
        G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager",
                              shared, "settings", settings.get(), nullptr));
  } else {
    const Ref<WebKitUserContentManager> manager = content_manager_for(app, builder);
    made =
        G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_for(app, builder.entry),
                              "user-content-manager", manager.get(), "settings", settings.get(),
                              "is-ephemeral", builder.entry.incognito, nullptr));
  }
  return WEBKIT_WEB_VIEW(made);
}

void apply_frame(App& app, GtkWindow* window, const WindowEntry& entry) {
  const std::string title =
      entry.title ? *entry.title : app.config.display_name.value_or(app.config.identifier);
  gtk_window_set_title(window, title.c_str());
  gtk_window_set_resizable(window, entry.resizable);
  gtk_window_set_decorated(window, entry.decorations);
  gtk_window_set_deletable(window, entry.closable);
  gtk_window_set_keep_above(window, entry.always_on_top);
  gtk_window_set_keep_below(window, entry.always_on_bottom);
  if (entry.visible_on_all_workspaces) gtk_window_stick(window);
  gtk_window_set_skip_taskbar_hint(window, entry.skip_taskbar);
  gtk_window_set_accept_focus(window, entry.focusable);
  gtk_window_set_focus_on_map(window, entry.focus && entry.focusable);
  if (entry.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
}

// GTK 3 has no widget maximum, so the limits go on the window as geometry hints, their heights
// grown by the chrome above the page. A minimum the window's content needs anyway (GTK's own
// request) still wins over a smaller one.
void apply_page_limits(Window& window) {
  if (!window.page_limits) return;
  const PageLimits& limits = *window.page_limits;
  const int chrome = chrome_height(window.window);
  GdkGeometry hints{};
  int mask = 0;
  if (limits.min_width || limits.min_height) {
    hints.min_width = limits.min_width.value_or(0);
    hints.min_height = limits.min_height ? *limits.min_height + chrome : 0;
    mask |= GDK_HINT_MIN_SIZE;
  }
  if (limits.max_width || limits.max_height) {
    hints.max_width = limits.max_width.value_or(G_MAXINT);
    hints.max_height = limits.max_height ? *limits.max_height + chrome : G_MAXINT;
    mask |= GDK_HINT_MAX_SIZE;
  }
  if (mask) {
    gtk_window_set_geometry_hints(window.window, nullptr, &hints,
                                  static_cast<GdkWindowHints>(mask));
  }
}

// The entry's sizes are the page's: the web view gets width x height and the menu bar, when the
// window has one, adds its natural height to the window's. The window's default size carries
// them rather than a size request on the web view, which would also be the least size the user
// could shrink the window to; a box gives the bar exactly its natural height, so the web view gets
// the rest.
void size_page_area(Window& window, const WindowEntry& entry) {
  gtk_window_set_default_size(window.window, pixels(entry.width),
                              pixels(entry.height) + chrome_height(window.window));
  if (!entry.min_width && !entry.min_height && !entry.max_width && !entry.max_height) return;
  PageLimits& limits = window.page_limits.emplace();
  if (entry.min_width) limits.min_width = pixels(*entry.min_width);
  if (entry.min_height) limits.min_height = pixels(*entry.min_height);
  if (entry.max_width) limits.max_width = pixels(*entry.max_width);
  if (entry.max_height) limits.max_height = pixels(*entry.max_height);
  apply_page_limits(window);
}

// Frame functions the window manager offers; only a realized window can say which.
void on_realize(GtkWidget* widget, gpointer data) {
  const auto* entry = static_cast<const WindowEntry*>(data);
  GdkWindow* gdk = gtk_widget_get_window(widget);
  if (!gdk) return;
  int functions = GDK_FUNC_ALL;  // with ALL set, the flags below are the ones taken away
  if (!entry->maximizable) functions |= GDK_FUNC_MAXIMIZE;
  if (!entry->minimizable) functions |= GDK_FUNC_MINIMIZE;
  if (!entry->closable) functions |= GDK_FUNC_CLOSE;
  if (functions != GDK_FUNC_ALL)
    gdk_window_set_functions(gdk, static_cast<GdkWMFunction>(functions));
}

void make_transparent(GtkWindow* window, WebKitWebView* view) {
  GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window));
  if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) {
    gtk_widget_set_visual(GTK_WIDGET(window), visual);
  }
  gtk_widget_set_app_paintable(GTK_WIDGET(window), TRUE);
  const GdkRGBA clear{0, 0, 0, 0};
  webkit_web_view_set_background_color(view, &clear);
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* window = static_cast<Window*>(data);
  App& app = *window->app;
  core::window_close_requested(app, window->shared->label);
  return FALSE;  // the shell never cancels a close
}

void on_destroy(GtkWidget*, gpointer data) {
  auto* window = static_cast<Window*>(data);
  App& app = *window->app;
  const std::string label = window->shared->label;
  // The web view outlives this handler for a moment while the window takes it down; nothing it
  // signals from now on may reach the record freed below.
  g_signal_handlers_disconnect_by_data(window->view, window);
  g_signal_handlers_disconnect_by_data(window->window, window);
  if (window->find_bar) g_signal_handlers_disconnect_by_data(window->find_bar->entry, window);
  // Frees this record with the window's.
  std::erase_if(app.windows, [window](const auto& w) { return w->native.get() == window; });
  core::window_destroyed(app, label);
}

// Back from full screen or maximized: the size kept for this moment by grow_for_chrome. Applied
// once the window manager has put its own idea of the normal size back, which it does after
// announcing the state.
gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* window = static_cast<Window*>(data);
  constexpr int STRETCHED = GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN;
  if (!window->normal_size || !(event->changed_mask & STRETCHED) ||
      (event->new_window_state & STRETCHED)) {
    return FALSE;
  }
  // The window may be gone by then; the idle holds the toolkit window, not our record.
  run_when_idle(G_PRIORITY_LOW, [app = window->app, toplevel = window->window] {
    if (gtk_widget_in_destruction(GTK_WIDGET(toplevel))) return;
    for (Window* w : live_windows(*app)) {
      if (w->window != toplevel || !w->normal_size) continue;
      gtk_window_resize(toplevel, w->normal_size->first, w->normal_size->second);
      w->normal_size.reset();
    }
  });
  return FALSE;
}

// The engine has no keyboard zoom of its own; a window that asks for the shortcuts gets them here.
gboolean on_key(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* window = static_cast<Window*>(data);
  if (!window->zoom_hotkeys || !(event->state & GDK_CONTROL_MASK)) return FALSE;
  const double level = webkit_web_view_get_zoom_level(window->view);
  switch (event->keyval) {
    case GDK_KEY_plus:
    case GDK_KEY_equal:
    case GDK_KEY_KP_Add:
      webkit_web_view_set_zoom_level(window->view, std::min(level + 0.1, 5.0));
      return TRUE;
    case GDK_KEY_minus:
    case GDK_KEY_KP_Subtract:
      webkit_web_view_set_zoom_level(window->view, std::max(level - 0.1, 0.25));
      return TRUE;
    case GDK_KEY_0:
    case GDK_KEY_KP_0:
      webkit_web_view_set_zoom_level(window->view, 1.0);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

// The tallest a window may grow when chrome is added: the height of the work area of the monitor it
// is on, so a window restored at full height keeps its menu bar on screen.
int tallest(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  GdkMonitor* monitor = nullptr;
  if (surface) {
    monitor = gdk_display_get_monitor_at_window(display, surface);
  } else {
    int x = 0, y = 0;
    gtk_window_get_position(window, &x, &y);
    monitor = gdk_display_get_monitor_at_point(display, x, y);
  }
  if (!monitor) return G_MAXINT;
  GdkRectangle work{};
  gdk_monitor_get_workarea(monitor, &work);
  return work.height > 0 ? work.height : G_MAXINT;
}

void grow_for_chrome(Window& window, int added) {
  apply_page_limits(window);
  if (added == 0) return;
  int width = 0, height = 0;
  // A maximized or full-screen window keeps the size the screen gives it; the page area it had
  // is given back when it returns to its normal size.
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window.window));
  const GdkWindowState state = surface ? gdk_window_get_state(surface) : GdkWindowState(0);
  if (state & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN)) {
    if (window.normal_size) {
      std::tie(width, height) = *window.normal_size;
    } else {
      gtk_window_get_default_size(window.window, &width, &height);
    }
    window.normal_size =
        std::make_pair(width, std::clamp(height + added, 1, tallest(window.window)));
    gtk_window_set_default_size(window.window, width, window.normal_size->second);
    return;
  }
  gtk_window_get_size(window.window, &width, &height);
  gtk_window_resize(window.window, width, std::clamp(height + added, 1, tallest(window.window)));
}

void close_window(Window& window) {
  // GTK queues each request on its own, and a second one queued before the first was delivered
  // would reach the window after it is gone.
  if (window.close_requested) return;
  window.close_requested = true;
  // GTK drops a close request for a window that was never shown (it has no window of the display
  // system to send the request to yet): such a window would stay for good, and the program with
  // it. Realized, it takes the same close as a shown one.
  gtk_widget_realize(GTK_WIDGET(window.window));
  gtk_window_close(window.window);
}

}  // namespace gtk

namespace native {

Status build_window(App& app, Window& shared, WindowBuilder builder) {
  const WindowEntry& entry = builder.entry;
  shared.native = {new NativeWindow(), [](NativeWindow* part) { delete part; }};
  gtk::Window& window = *shared.native;
  window.app = &app;
  window.shared = &shared;
  window.zoom_hotkeys = entry.zoom_hotkeys_enabled;
  window.explicit_position = core::requested_place(builder);
  const bool for_request = builder.features && builder.features->opener;
  if (builder.features) window.opener_label = builder.features->opener_label;
  // A pop-up whose page named no place takes the one its window.open asks for, once known.
  if (builder.features && !window.explicit_position) {
    window.place_at_requested_position = for_request;
  }

  window.view = gtk::Ref<WebKitWebView>::share(gtk::make_web_view(app, builder));
  if (!window.view) return fail("the web view could not be created");
  if (entry.background_color) {
    const Color& c = *entry.background_color;
    GdkRGBA rgba{c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0};
    webkit_web_view_set_background_color(window.view, &rgba);
  }

  // GTK keeps every toplevel until it is destroyed; the record holds a reference of its own.
  window.window = gtk::Ref<GtkWindow>::share(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL)));
  gtk::apply_frame(app, window.window, entry);
  window.layout = gtk::Ref<GtkBox>::share(GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0)));
  gtk_container_add(GTK_CONTAINER(window.window), GTK_WIDGET(window.layout));
  gtk_box_pack_end(window.layout, GTK_WIDGET(window.view), TRUE, TRUE, 0);
  if (window.explicit_position) {
    gtk_window_move(window.window, gtk::pixels(window.explicit_position->x),
                    gtk::pixels(window.explicit_position->y));
  }

  if (entry.transparent) gtk::make_transparent(window.window, window.view);
  if (!entry.maximizable || !entry.minimizable || !entry.closable) {
    g_signal_connect_data(
        window.window, "realize", G_CALLBACK(gtk::on_realize), new WindowEntry(entry),
        [](gpointer data, GClosure*) { delete static_cast<WindowEntry*>(data); }, GConnectFlags(0));
  }
  g_signal_connect(window.window, "delete-event", G_CALLBACK(gtk::on_delete), &window);
  g_signal_connect(window.window, "destroy", G_CALLBACK(gtk::on_destroy), &window);
  g_signal_connect(window.window, "key-press-event", G_CALLBACK(gtk::on_key), &window);
  g_signal_connect(window.window, "window-state-event", G_CALLBACK(gtk::on_window_state), &window);
  gtk::connect_hooks(app, window);
  gtk::watch_load_failures(app, window);
  gtk::watch_web_process(app, window);
  gtk::connect_browser_keys(app, window);
  gtk::enable_spell_checking_on_first_input(window.view);
  gtk::attach_menu_bar(app, window);
  // Once the menu bar is in, so that the window is sized around it.
  gtk::size_page_area(window, entry);

  if (entry.maximized) gtk_window_maximize(window.window);
  if (entry.fullscreen) gtk_window_fullscreen(window.window);
  const bool shown = gtk::restore_and_watch(app, window, entry.visible);

  if (!for_request) {
    std::string address;
    if (entry.url.kind == WindowUrl::Kind::External && entry.url.external) {
      address = entry.url.external->href();
    } else {
      address = gtk::local_address(entry.url.local_path);
    }
    webkit_web_view_load_uri(window.view, address.c_str());
  }
  // A window made for a page's request is shown when the engine says the page is ready for it,
  // once the position the page asked for is known.
  gtk_widget_show_all(GTK_WIDGET(window.layout));
  if (shown && !for_request) {
    gtk_widget_show(GTK_WIDGET(window.window));
    if (entry.focus && entry.focusable) gtk_window_present(window.window);
  }
  return ok();
}

Status load(App& app, std::string_view label, const url::Url& target) {
  gtk::Window* window = gtk::find_window(app, label);
  if (!window) return fail("no window labelled \"" + std::string(label) + "\"");
  webkit_web_view_load_uri(window->view, target.href().c_str());
  return ok();
}

Status run_script(App& app, std::string_view label, std::string_view script) {
  gtk::Window* window = gtk::find_window(app, label);
  if (!window) return fail("no window labelled \"" + std::string(label) + "\"");
  // A dead page or the error page has no document of the window's own to run the script in; the
  // shell's script there is its Reload, which the view then does itself.
  if (gtk::reload_if_no_live_page(*window)) return ok();
  webkit_web_view_evaluate_javascript(window->view, script.data(),
                                      static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
  return ok();
}

void close(App& app, std::string_view label) {
  if (gtk::Window* window = gtk::find_window(app, label)) gtk::close_window(*window);
}

}  // namespace native

}  // namespace pellora::platform
