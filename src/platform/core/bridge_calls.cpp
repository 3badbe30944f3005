// A bridge call as the engine reports it, turned into the bridge's Arrival and its answer into the
// transport's response, the same on every backend: the caller's window and web view come from the
// engine's own account of which view made the request, never from what the page sends.
#include <utility>

#include "platform/core/native.h"

namespace pellora::platform::core {

bridge::Arrival call_arrival(App& app, const Window* window, CallRequest request) {
  bridge::Arrival arrival;
  arrival.origin = std::move(request.origin);
  arrival.method = std::move(request.method);
  arrival.path = std::move(request.path);
  arrival.read_body = std::move(request.read_body);
  if (window && window->native) {
    // Each window holds one web view, labelled as the window.
    arrival.window = window->label;
    arrival.webview = window->label;
    arrival.shown_address = native::shown_address(app, *window->native);
  }
  return arrival;
}

void receive_call(App& app, const Window* window, CallRequest request,
                  std::function<void(CallResponse)> respond) {
  if (!app.bridge) return;
  bridge::Arrival arrival = call_arrival(app, window, std::move(request));
  std::string origin = arrival.origin.value_or("");
  bridge::receive(
      app, *app.bridge, std::move(arrival),
      [origin = std::move(origin), respond = std::move(respond)](bridge::Answer answer) {
        respond(call_response(std::move(answer), origin));
      });
}

void forget_listeners(App& app, std::string_view label) {
  if (app.bridge) app.bridge->hub->forget_webview(label);
}

}  // namespace pellora::platform::core
