// Events sent to a window label reach the listeners that pages registered through the script
// bridge, and only those: a page the permission table refused the listen command (every remote
// page) has none, so nothing is evaluated in it.
#include <string>

#include "platform/gtk/bridge.h"
#include "platform/gtk/gtk_app.h"

namespace pellora::platform {

Status emit_to(App& app, std::string_view label, std::string_view event,
               const nlohmann::json& payload) {
  // Callers may be on any thread; web views are only touched on the event loop.
  if (!post_task(app, [target = std::string(label), name = std::string(event), payload](App& a) {
        gtk::deliver_event(a, name, target, payload);
      })) {
    return fail("the event loop has ended");
  }
  return ok();
}

namespace gtk {

void deliver_event(App& app, const std::string& event, std::optional<std::string> label,
                   const nlohmann::json& payload) {
  for (const auto& listener : event_hub(app).targets(event, label)) {
    Window* window = find_window(app, listener.webview);
    if (!window) continue;
    // The document that registered the listener may have been replaced by the time the script
    // runs; the origin check in the page keeps the payload out of any other document.
    const nlohmann::json message = {
        {"handler", listener.handler}, {"event", event}, {"id", listener.id}, {"payload", payload}};
    const auto dump = [](const nlohmann::json& j) {
      return j.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
    };
    const std::string script =
        "(function(){if(location.origin!==" + dump(nlohmann::json(listener.origin)) +
        ")return;var f=window.__pellora_ipc;if(typeof f===\"function\")f(" + "\"|event\"," +
        dump(message) + ");})();";
    webkit_web_view_evaluate_javascript(window->view, script.c_str(),
                                        static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }
}

namespace {

struct Watch {
  App* app;
  std::string label;
};

void on_load_changed(WebKitWebView*, WebKitLoadEvent load_event, gpointer data) {
  if (load_event != WEBKIT_LOAD_COMMITTED) return;
  auto* watch = static_cast<Watch*>(data);
  event_hub(*watch->app).forget_webview(watch->label);
}

void on_view_destroyed(gpointer data, GObject*) {
  auto* watch = static_cast<Watch*>(data);
  event_hub(*watch->app).forget_webview(watch->label);
  delete watch;
}

}  // namespace

void watch_listeners(App& app, WebKitWebView* view, const std::string& label) {
  if (g_object_get_data(G_OBJECT(view), "pellora-listeners-watched")) return;
  g_object_set_data(G_OBJECT(view), "pellora-listeners-watched", GINT_TO_POINTER(1));
  auto* watch = new Watch{&app, label};
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), watch);
  g_object_weak_ref(G_OBJECT(view), on_view_destroyed, watch);
}

// The page-side call function: bridge.js publishes it before any other script of the page runs.
std::string bridge_invoke_expression() { return "window.__pellora_ipc"; }

}  // namespace gtk
}  // namespace pellora::platform
