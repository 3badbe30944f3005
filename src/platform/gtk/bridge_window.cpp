// The window and web-view facilities of the script bridge: queries about the caller's window (or
// the window named by "label") that mean something on a GTK desktop.
#include <string>

#include "platform/gtk/bridge.h"

namespace pellora::platform::gtk {
namespace {

using nlohmann::json;

Window* target_window(App& app, const bridge::FacilityCall& call) {
  std::string label = call.caller.window;
  if (auto it = call.args.find("label"); it != call.args.end() && it->is_string()) label = *it;
  return find_window(app, label);
}

GdkWindowState state_of(Window& w) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.window));
  return gdk ? gdk_window_get_state(gdk) : static_cast<GdkWindowState>(0);
}

int scale_of(Window& w) { return gtk_widget_get_scale_factor(GTK_WIDGET(w.window)); }

// Sizes and positions are answered in physical pixels, as the page's window API expects.
json physical_size(int width, int height, int scale) {
  return {{"width", width * scale}, {"height", height * scale}};
}
json physical_position(int x, int y, int scale) { return {{"x", x * scale}, {"y", y * scale}}; }

json monitor_json(GdkMonitor* monitor) {
  if (!monitor) return json();
  GdkRectangle geometry, work;
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work);
  int scale = gdk_monitor_get_scale_factor(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  return {{"name", model ? json(model) : json()},
          {"size", physical_size(geometry.width, geometry.height, scale)},
          {"position", physical_position(geometry.x, geometry.y, scale)},
          {"workArea",
           {{"size", physical_size(work.width, work.height, scale)},
            {"position", physical_position(work.x, work.y, scale)}}},
          {"scaleFactor", scale}};
}

GdkMonitor* monitor_of(Window& w) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.window));
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w.window));
  return gdk ? gdk_display_get_monitor_at_window(display, gdk) : nullptr;
}

}  // namespace

bridge::FacilityHandler window_facility() {
  return [](App& app, bridge::FacilityCall call, bridge::Reply reply) {
    const std::string& cmd = call.command;
    GdkDisplay* display = gdk_display_get_default();
    if (cmd == "get_all_windows") {
      json labels = json::array();
      for (const auto& w : app.windows) labels.push_back(w->label);
      return reply(labels);
    }
    if (cmd == "primary_monitor") {
      return reply(monitor_json(display ? gdk_display_get_primary_monitor(display) : nullptr));
    }
    if (cmd == "available_monitors") {
      json list = json::array();
      int n = display ? gdk_display_get_n_monitors(display) : 0;
      for (int i = 0; i < n; ++i) list.push_back(monitor_json(gdk_display_get_monitor(display, i)));
      return reply(list);
    }
    if (cmd == "monitor_from_point") {
      auto x = call.args.find("x"), y = call.args.find("y");
      if (x == call.args.end() || y == call.args.end() || !x->is_number() || !y->is_number()) {
        return reply(fail("arguments x and y must be numbers"));
      }
      int n = display ? gdk_display_get_n_monitors(display) : 0;
      for (int i = 0; i < n; ++i) {
        GdkMonitor* m = gdk_display_get_monitor(display, i);
        GdkRectangle g;
        gdk_monitor_get_geometry(m, &g);
        int s = gdk_monitor_get_scale_factor(m);
        double px = x->get<double>() / s, py = y->get<double>() / s;
        if (px >= g.x && px < g.x + g.width && py >= g.y && py < g.y + g.height) {
          return reply(monitor_json(m));
        }
      }
      return reply(json());
    }
    if (cmd == "cursor_position") {
      GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
      GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
      if (!pointer) return reply(fail("no pointer device"));
      int x = 0, y = 0;
      gdk_device_get_position(pointer, nullptr, &x, &y);
      return reply(json{{"x", x}, {"y", y}});
    }
    if (cmd == "start_dragging" || cmd == "activity_name" || cmd == "scene_identifier") {
      // Dragging needs the button press the engine keeps to itself; the other two name parts of
      // mobile systems.
      return reply(fail(bridge::not_supported(call.identifier)));
    }

    Window* w = target_window(app, call);
    if (!w) return reply(fail("window not found"));
    GtkWindow* gw = w->window;
    const int scale = scale_of(*w);
    const GdkWindowState st = state_of(*w);
    if (cmd == "title")
      return reply(json(gtk_window_get_title(gw) ? gtk_window_get_title(gw) : ""));
    if (cmd == "scale_factor") return reply(json(scale));
    if (cmd == "inner_size") {
      int width = 0, height = 0;
      gtk_window_get_size(gw, &width, &height);
      return reply(physical_size(width, height, scale));
    }
    if (cmd == "outer_size" || cmd == "outer_position") {
      GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(gw));
      GdkRectangle frame{0, 0, 0, 0};
      if (gdk) gdk_window_get_frame_extents(gdk, &frame);
      if (cmd == "outer_size") return reply(physical_size(frame.width, frame.height, scale));
      return reply(physical_position(frame.x, frame.y, scale));
    }
    if (cmd == "inner_position") {
      int x = 0, y = 0;
      GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(gw));
      if (gdk) gdk_window_get_origin(gdk, &x, &y);
      return reply(physical_position(x, y, scale));
    }
    if (cmd == "current_monitor") return reply(monitor_json(monitor_of(*w)));
    if (cmd == "is_maximized") return reply(json(gtk_window_is_maximized(gw) == TRUE));
    if (cmd == "is_minimized") return reply(json((st & GDK_WINDOW_STATE_ICONIFIED) != 0));
    if (cmd == "is_fullscreen") return reply(json((st & GDK_WINDOW_STATE_FULLSCREEN) != 0));
    if (cmd == "is_always_on_top") return reply(json((st & GDK_WINDOW_STATE_ABOVE) != 0));
    if (cmd == "is_focused") return reply(json(gtk_window_is_active(gw) == TRUE));
    if (cmd == "is_decorated") return reply(json(gtk_window_get_decorated(gw) == TRUE));
    if (cmd == "is_resizable" || cmd == "is_maximizable") {
      return reply(json(gtk_window_get_resizable(gw) == TRUE));
    }
    if (cmd == "is_minimizable") return reply(json(true));
    if (cmd == "is_closable") return reply(json(gtk_window_get_deletable(gw) == TRUE));
    if (cmd == "is_visible") return reply(json(gtk_widget_is_visible(GTK_WIDGET(gw)) == TRUE));
    if (cmd == "is_enabled") return reply(json(gtk_widget_is_sensitive(GTK_WIDGET(gw)) == TRUE));
    if (cmd == "theme") {
      gboolean dark = FALSE;
      GtkSettings* settings = gtk_settings_get_default();
      if (settings) g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
      return reply(json(dark ? "dark" : "light"));
    }
    if (cmd == "internal_toggle_maximize") {
      if (gtk_window_get_resizable(gw)) {
        if (gtk_window_is_maximized(gw)) {
          gtk_window_unmaximize(gw);
        } else {
          gtk_window_maximize(gw);
        }
      }
      return reply(json());
    }
    reply(fail(bridge::not_found(call.identifier)));
  };
}

bridge::FacilityHandler webview_facility() {
  return [](App& app, bridge::FacilityCall call, bridge::Reply reply) {
    const std::string& cmd = call.command;
    if (cmd == "get_all_webviews") {
      json list = json::array();
      for (const auto& w : app.windows) {
        list.push_back({{"label", w->label}, {"windowLabel", w->label}});
      }
      return reply(list);
    }
    Window* w = target_window(app, call);
    if (!w) return reply(fail("webview not found"));
    const int scale = scale_of(*w);
    GtkAllocation a;
    gtk_widget_get_allocation(GTK_WIDGET(w->view), &a);
    if (cmd == "webview_position") return reply(physical_position(a.x, a.y, scale));
    if (cmd == "webview_size") return reply(physical_size(a.width, a.height, scale));
    if (cmd == "internal_toggle_devtools") {
      WebKitSettings* settings = webkit_web_view_get_settings(w->view);
      if (!webkit_settings_get_enable_developer_extras(settings)) {
        return reply(fail("developer tools are not enabled for this web view"));
      }
      WebKitWebInspector* inspector = webkit_web_view_get_inspector(w->view);
      if (webkit_web_inspector_is_attached(inspector) ||
          webkit_web_inspector_get_web_view(inspector)) {
        webkit_web_inspector_close(inspector);
      } else {
        webkit_web_inspector_show(inspector);
      }
      return reply(json());
    }
    reply(fail(bridge::not_found(call.identifier)));
  };
}

}  // namespace pellora::platform::gtk
