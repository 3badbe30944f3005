#include "platform/core/window_facility.h"

#include <cmath>

#include "platform/bridge/backend.h"
#include "platform/core/native.h"

namespace pellora::platform {
namespace core {

using nlohmann::json;

bridge::FacilityHandler on_window(const char* missing, WindowQuery query) {
  return bridge::answer_now([missing, query = std::move(query)](
                                App& app, const bridge::FacilityCall& call) -> Result<json> {
    NativeWindow* window = find_native_window(app, target_label(call));
    if (!window) return fail(missing);
    return query(*window, call);
  });
}

bridge::FacilityHandler window_query(WindowQuery query) {
  return on_window("window not found", std::move(query));
}

bridge::FacilityHandler webview_query(WindowQuery query) {
  return on_window("webview not found", std::move(query));
}

bridge::FacilityHandler window_flag(std::function<bool(NativeWindow&)> flag) {
  return window_query(
      [flag = std::move(flag)](NativeWindow& window, const bridge::FacilityCall&) -> Result<json> {
        return json(flag(window));
      });
}

json size_json(long long width, long long height) { return {{"width", width}, {"height", height}}; }

json position_json(long long x, long long y) { return {{"x", x}, {"y", y}}; }

json monitor_json(const std::optional<MonitorReport>& monitor) {
  if (!monitor) return json();
  const window_state::Rect& area = monitor->area;
  const window_state::Rect& work = monitor->work;
  // A whole scale (every one GTK knows) is told as a whole number.
  const json scale = monitor->scale == std::trunc(monitor->scale)
                         ? json(static_cast<long long>(monitor->scale))
                         : json(monitor->scale);
  return {
      {"name", monitor->name ? json(*monitor->name) : json()},
      {"size", size_json(area.width, area.height)},
      {"position", position_json(area.x, area.y)},
      {"workArea",
       {{"size", size_json(work.width, work.height)}, {"position", position_json(work.x, work.y)}}},
      {"scaleFactor", scale}};
}

Result<std::pair<double, double>> point_argument(const bridge::FacilityCall& call) {
  auto x = call.args.find("x"), y = call.args.find("y");
  if (x == call.args.end() || y == call.args.end() || !x->is_number() || !y->is_number()) {
    return fail("arguments x and y must be numbers");
  }
  return std::pair{x->get<double>(), y->get<double>()};
}

bridge::BackendParts desktop_backend_parts() {
  return {native::window_commands(), native::webview_commands(), bridge::labels_of_windows<App>,
          bridge::desktop_unsupported_commands(),
          [](App& app, std::string_view webview, const std::string& script) {
            NativeWindow* window = find_native_window(app, webview);
            return window && native::run_script_now(app, *window, script);
          }};
}

}  // namespace core
}  // namespace pellora::platform
