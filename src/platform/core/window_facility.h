#pragma once
// The window and web-view facilities of the script bridge, the same on every backend: which window
// a query is about, the shapes of the answers (sizes, positions and monitors in physical pixels,
// as the page's window API expects) and a desktop backend's parts of the bridge. The toolkit
// answers each query about its own window (native::window_commands, native::webview_commands).
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "platform/bridge/backend.h"
#include "platform/bridge/dispatch.h"
#include "platform/window_state/placement.h"

namespace pellora::platform {
struct NativeWindow;
}

namespace pellora::platform::core {

// A query about one window: the caller's, or the one named by "label".
using WindowQuery =
    std::function<Result<nlohmann::json>(NativeWindow& window, const bridge::FacilityCall& call)>;
// Runs `query` on the live window the call is about; fails with `missing` when there is none.
bridge::FacilityHandler on_window(const char* missing, WindowQuery query);
// A query of the window facility ("window not found") and of the web-view one ("webview not
// found"; each window holds one web view, labelled as the window).
bridge::FacilityHandler window_query(WindowQuery query);
bridge::FacilityHandler webview_query(WindowQuery query);
// A yes-or-no property of the window.
bridge::FacilityHandler window_flag(std::function<bool(NativeWindow& window)> flag);

nlohmann::json size_json(long long width, long long height);
nlohmann::json position_json(long long x, long long y);

// A monitor as the toolkit describes it, in physical pixels.
struct MonitorReport {
  std::optional<std::string> name;
  window_state::Rect area, work;
  double scale = 1;
};
// The page's record of a monitor; null for none.
nlohmann::json monitor_json(const std::optional<MonitorReport>& monitor);

// The point of a "monitor_from_point" call: its numbers "x" and "y".
Result<std::pair<double, double>> point_argument(const bridge::FacilityCall& call);

// The bridge's parts of a desktop backend (its bridge::backend_parts()): the toolkit's window and
// web-view commands, the commands no desktop has anything behind, and scripts run through
// native::run_script_now.
bridge::BackendParts desktop_backend_parts();

}  // namespace pellora::platform::core
