#pragma once
// What a backend supplies to the script bridge besides its transport. Each backend (the GTK one,
// the Win32 one, the in-memory one of the unit tests) implements backend_parts() and hands the
// result to make_bridge when it builds the application.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app.h"
#include "platform/bridge/dispatch.h"

namespace pellora::platform::bridge {

struct BackendParts {
  // Queries about windows and web views (the "window" and "webview" facilities).
  FacilityCommands window_commands;
  FacilityCommands webview_commands;
  // The labels of the application's windows, in order. Each window holds one web view labelled as
  // the window; with this the bridge itself lists both ("get_all_windows", "get_all_webviews").
  std::function<std::vector<std::string>(App& app)> window_labels;
  // The identifiers the permission table may admit that this backend has nothing behind: exact
  // ("plugin:app|bundle_type") or a whole facility ("plugin:tray|*"). They answer
  // "Command <name> is not supported on this platform".
  std::vector<std::string> unsupported;
  // Runs a script in the page the web view shows now, if it shows one; nothing else happens when
  // it does not (unlike eval_script, it never reloads). False when there is no such web view.
  std::function<bool(App& app, std::string_view webview, const std::string& script)> run_in_webview;
};

// The commands neither desktop backend has anything behind; each backend's list of unsupported
// commands starts from these.
std::vector<std::string> desktop_unsupported_commands();

// The labels of a backend's windows, for `window_labels`: every backend keeps its windows as
// records with a label in `App::windows`, in order.
template <class Application>
std::vector<std::string> labels_of_windows(Application& app) {
  std::vector<std::string> labels;
  for (const auto& window : app.windows) labels.push_back(window->label);
  return labels;
}

// This backend's parts; a desktop backend's are core::desktop_backend_parts().
BackendParts backend_parts();

}  // namespace pellora::platform::bridge
