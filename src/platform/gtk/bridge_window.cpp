// The window and web-view facilities of the script bridge on GTK: queries about the caller's
// window (or the window named by "label") that mean something on a GTK desktop, and the commands
// this backend has nothing behind.
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "platform/core/window_facility.h"
#include "platform/gtk/gtk_app.h"

namespace pellora::platform {
namespace {

using bridge::answer_now;
using bridge::FacilityCall;
using bridge::FacilityCommands;
using core::window_flag;
using core::window_query;
using nlohmann::json;

GdkWindowState state_of(NativeWindow& w) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.window));
  return gdk ? gdk_window_get_state(gdk) : static_cast<GdkWindowState>(0);
}

int scale_of(NativeWindow& w) { return gtk_widget_get_scale_factor(GTK_WIDGET(w.window)); }

// Sizes and positions are answered in physical pixels, as the page's window API expects.
json physical_size(int width, int height, int scale) {
  return core::size_json(width * scale, height * scale);
}
json physical_position(int x, int y, int scale) {
  return core::position_json(x * scale, y * scale);
}

window_state::Rect physical(const GdkRectangle& r, int scale) {
  return {r.x * scale, r.y * scale, r.width * scale, r.height * scale};
}

json monitor_json(GdkMonitor* monitor) {
  if (!monitor) return core::monitor_json(std::nullopt);
  GdkRectangle geometry, work;
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  return core::monitor_json(core::MonitorReport{
      model ? std::optional<std::string>(model) : std::nullopt, physical(geometry, scale),
      physical(work, scale), static_cast<double>(scale)});
}

GdkMonitor* monitor_of(NativeWindow& w) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.window));
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w.window));
  return gdk ? gdk_display_get_monitor_at_window(display, gdk) : nullptr;
}

// A yes-or-no property of the GTK window.
bridge::FacilityHandler gtk_flag(std::function<bool(GtkWindow*, GdkWindowState)> flag) {
  return window_flag(
      [flag = std::move(flag)](NativeWindow& w) { return flag(w.window, state_of(w)); });
}

}  // namespace

namespace native {

FacilityCommands window_commands() {
  FacilityCommands c;
  c["primary_monitor"] = answer_now([](App&, const FacilityCall&) -> Result<json> {
    GdkDisplay* display = gdk_display_get_default();
    return monitor_json(display ? gdk_display_get_primary_monitor(display) : nullptr);
  });
  c["available_monitors"] = answer_now([](App&, const FacilityCall&) -> Result<json> {
    GdkDisplay* display = gdk_display_get_default();
    json list = json::array();
    int n = display ? gdk_display_get_n_monitors(display) : 0;
    for (int i = 0; i < n; ++i) list.push_back(monitor_json(gdk_display_get_monitor(display, i)));
    return list;
  });
  c["monitor_from_point"] = answer_now([](App&, const FacilityCall& call) -> Result<json> {
    auto point = core::point_argument(call);
    if (!point) return fail(point.error());
    GdkDisplay* display = gdk_display_get_default();
    int n = display ? gdk_display_get_n_monitors(display) : 0;
    for (int i = 0; i < n; ++i) {
      GdkMonitor* m = gdk_display_get_monitor(display, i);
      GdkRectangle g;
      gdk_monitor_get_geometry(m, &g);
      int s = gdk_monitor_get_scale_factor(m);
      double px = point->first / s, py = point->second / s;
      if (px >= g.x && px < g.x + g.width && py >= g.y && py < g.y + g.height) {
        return monitor_json(m);
      }
    }
    return json();
  });
  c["cursor_position"] = answer_now([](App&, const FacilityCall&) -> Result<json> {
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return fail("no pointer device");
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    return json{{"x", x}, {"y", y}};
  });
  c["title"] = window_query([](NativeWindow& w, const FacilityCall&) -> Result<json> {
    const char* title = gtk_window_get_title(w.window);
    return json(title ? title : "");
  });
  c["scale_factor"] = window_query(
      [](NativeWindow& w, const FacilityCall&) -> Result<json> { return json(scale_of(w)); });
  c["inner_size"] = window_query([](NativeWindow& w, const FacilityCall&) -> Result<json> {
    int width = 0, height = 0;
    gtk_window_get_size(w.window, &width, &height);
    return physical_size(width, height, scale_of(w));
  });
  const auto frame_of = [](NativeWindow& w) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.window));
    GdkRectangle frame{0, 0, 0, 0};
    if (gdk) gdk_window_get_frame_extents(gdk, &frame);
    return frame;
  };
  c["outer_size"] = window_query([frame_of](NativeWindow& w, const FacilityCall&) -> Result<json> {
    GdkRectangle frame = frame_of(w);
    return physical_size(frame.width, frame.height, scale_of(w));
  });
  c["outer_position"] =
      window_query([frame_of](NativeWindow& w, const FacilityCall&) -> Result<json> {
        GdkRectangle frame = frame_of(w);
        return physical_position(frame.x, frame.y, scale_of(w));
      });
  c["inner_position"] = window_query([](NativeWindow& w, const FacilityCall&) -> Result<json> {
    int x = 0, y = 0;
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.window));
    if (gdk) gdk_window_get_origin(gdk, &x, &y);
    return physical_position(x, y, scale_of(w));
  });
  c["current_monitor"] = window_query([](NativeWindow& w, const FacilityCall&) -> Result<json> {
    return monitor_json(monitor_of(w));
  });
  c["is_maximized"] =
      gtk_flag([](GtkWindow* gw, GdkWindowState) { return gtk_window_is_maximized(gw) == TRUE; });
  c["is_minimized"] = gtk_flag(
      [](GtkWindow*, GdkWindowState st) { return (st & GDK_WINDOW_STATE_ICONIFIED) != 0; });
  c["is_fullscreen"] = gtk_flag(
      [](GtkWindow*, GdkWindowState st) { return (st & GDK_WINDOW_STATE_FULLSCREEN) != 0; });
  c["is_always_on_top"] =
      gtk_flag([](GtkWindow*, GdkWindowState st) { return (st & GDK_WINDOW_STATE_ABOVE) != 0; });
  c["is_focused"] =
      gtk_flag([](GtkWindow* gw, GdkWindowState) { return gtk_window_is_active(gw) == TRUE; });
  c["is_decorated"] =
      gtk_flag([](GtkWindow* gw, GdkWindowState) { return gtk_window_get_decorated(gw) == TRUE; });
  const auto resizable =
      gtk_flag([](GtkWindow* gw, GdkWindowState) { return gtk_window_get_resizable(gw) == TRUE; });
  c["is_resizable"] = resizable;
  c["is_maximizable"] = resizable;
  c["is_minimizable"] = gtk_flag([](GtkWindow*, GdkWindowState) { return true; });
  c["is_closable"] =
      gtk_flag([](GtkWindow* gw, GdkWindowState) { return gtk_window_get_deletable(gw) == TRUE; });
  c["is_visible"] = gtk_flag(
      [](GtkWindow* gw, GdkWindowState) { return gtk_widget_is_visible(GTK_WIDGET(gw)) == TRUE; });
  c["is_enabled"] = gtk_flag([](GtkWindow* gw, GdkWindowState) {
    return gtk_widget_is_sensitive(GTK_WIDGET(gw)) == TRUE;
  });
  c["theme"] = window_query([](NativeWindow&, const FacilityCall&) -> Result<json> {
    gboolean dark = FALSE;
    GtkSettings* settings = gtk_settings_get_default();
    if (settings) g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
    return json(dark ? "dark" : "light");
  });
  c["internal_toggle_maximize"] =
      window_query([](NativeWindow& w, const FacilityCall&) -> Result<json> {
        GtkWindow* gw = w.window;
        if (gtk_window_get_resizable(gw)) {
          if (gtk_window_is_maximized(gw)) {
            gtk_window_unmaximize(gw);
          } else {
            gtk_window_maximize(gw);
          }
        }
        return json();
      });
  return c;
}

FacilityCommands webview_commands() {
  FacilityCommands c;
  const auto allocation_of = [](NativeWindow& w) {
    GtkAllocation a;
    gtk_widget_get_allocation(GTK_WIDGET(w.view), &a);
    return a;
  };
  c["webview_position"] =
      core::webview_query([allocation_of](NativeWindow& w, const FacilityCall&) -> Result<json> {
        GtkAllocation a = allocation_of(w);
        return physical_position(a.x, a.y, scale_of(w));
      });
  c["webview_size"] =
      core::webview_query([allocation_of](NativeWindow& w, const FacilityCall&) -> Result<json> {
        GtkAllocation a = allocation_of(w);
        return physical_size(a.width, a.height, scale_of(w));
      });
  c["internal_toggle_devtools"] =
      core::webview_query([](NativeWindow& w, const FacilityCall&) -> Result<json> {
        WebKitSettings* settings = webkit_web_view_get_settings(w.view);
        if (!webkit_settings_get_enable_developer_extras(settings)) {
          return fail("developer tools are not enabled for this web view");
        }
        WebKitWebInspector* inspector = webkit_web_view_get_inspector(w.view);
        if (webkit_web_inspector_is_attached(inspector) ||
            webkit_web_inspector_get_web_view(inspector)) {
          webkit_web_inspector_close(inspector);
        } else {
          webkit_web_inspector_show(inspector);
        }
        return json();
      });
  return c;
}

bool run_script_now(App&, NativeWindow& window, const std::string& script) {
  webkit_web_view_evaluate_javascript(window.view, script.c_str(),
                                      static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
  return true;
}

}  // namespace native

bridge::BackendParts bridge::backend_parts() { return core::desktop_backend_parts(); }

}  // namespace pellora::platform
