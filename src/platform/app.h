#pragma once
// The platform-neutral desktop shell facility the shell is written against. The desktop core
// (platform/core/) defines these once for every backend; the backend the build chooses supplies
// only the toolkit's part (platform/core/native.h): gtk/ for the Linux program, win32/ for the
// Windows one, an in-memory one for unit tests. Every function that touches windows must be called
// on the event-loop thread, except post_task, emit_to and state, which any thread may call; builds
// with the PELLORA_THREAD_CHECK option check it (platform/loop_thread.h).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "platform/acl/permission_table.h"
#include "platform/config.h"
#include "platform/menu.h"
#include "platform/window_state/state_file.h"
#include "url/url.h"

namespace pellora::platform {

struct App;  // one per process, owned by the backend; a handle stays valid until the process ends

// ---- values the shell hands over at start ----------------------------------------------------

struct PackageIdentity;  // shell/context.h
struct LocalContent;     // platform/local_content.h

// ---- state registry: one shared value per type ------------------------------------------------

class StateRegistry {
 public:
  // A second registration of the same type leaves the first in place and returns false.
  template <class T>
  bool manage(std::shared_ptr<T> value) {
    std::lock_guard lock(mutex_);
    return values_.try_emplace(std::type_index(typeid(T)), std::move(value)).second;
  }
  template <class T>
  std::shared_ptr<T> try_get() const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(std::type_index(typeid(T)));
    return it == values_.end() ? nullptr : std::static_pointer_cast<T>(it->second);
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

StateRegistry& state(App& app);

// What the application was built from (any thread may read them; they never change).
const ShellConfig& config(App& app);
const std::string& package_version(App& app);  // the program's version text, "1.0.1"
// The updater facility's settings ("updater" section), unset when the facility is not registered.
const nlohmann::ordered_json* updater_settings(App& app);

// ---- hooks: decisions are return values -------------------------------------------------------

enum class PermissionKind {
  Microphone,
  Camera,
  ClipboardRead,
  Geolocation,
  Notifications,
  Other,
};
enum class PermissionAnswer { Allow, Deny, Default };

struct Point {
  double x = 0, y = 0;
};
struct Size {
  double width = 0, height = 0;
};

// What a new-window request carries. `opener` names the requesting web view for the backend, so the
// window built for the request shares its web-view environment and keeps window.opener.
struct WindowFeatures {
  std::optional<Point> position;
  std::optional<Size> size;
  std::string opener_label;
  std::shared_ptr<void> opener;  // backend's handle of the requesting web view
};

struct NewWindowAnswer {
  // Set: the window built for the request (its label); unset: the request is denied.
  std::optional<std::string> created_label;
};

// Whether a window's main frame may go to the address. It decides and does nothing else: the
// engine does not say at this point whether the navigation is the main frame's or a frame's inside
// the page, and a frame's navigation must never hand an address on or close a window.
using NavigationHandler = std::function<bool(const url::Url& target)>;
// What follows a refusal (the address handed to the default handler, a pop-up closed). Runs only
// once the backend knows that the refused navigation was the main frame's; a frame inside the page
// is left to the engine.
using NavigationRefusedHandler = std::function<void(const url::Url& target)>;
using NewWindowHandler =
    std::function<NewWindowAnswer(const url::Url& requested, const WindowFeatures& features)>;
// `top_level_url` is the web view's current top-level address, unset when it cannot be read.
// `requester` is the address (or origin) of the document that asked, as far as the backend can
// tell: the frame the engine names, or where it names none, the frame the user's input that
// caused the request reached; the top-level address for the main frame's own request. Unset when
// nothing tells who asked.
using PermissionHandler =
    std::function<PermissionAnswer(const std::optional<url::Url>& top_level_url,
                                   PermissionKind kind, const std::optional<url::Url>& requester)>;

// ---- windows ------------------------------------------------------------------------------------

// What a backend makes of a WindowEntry. Every backend applies the label, the address and the
// "create" flag. The GTK backend applies as well: title, width, height, min_width, min_height,
// max_width, max_height, x, y, center, resizable, maximizable, minimizable, closable, fullscreen,
// maximized, visible, focus, focusable, decorations, transparent, always_on_top, always_on_bottom,
// visible_on_all_workspaces, skip_taskbar, background_color, user_agent, proxy_url,
// data_directory, incognito, zoom_hotkeys_enabled, devtools and javascript_disabled. It has
// nothing behind shadow, content_protected, no_redirection_bitmap, drag_drop_enabled,
// additional_browser_args, browser_extensions_enabled, use_https_scheme, allow_link_preview,
// general_autofill_enabled, scroll_bar_style, theme, background_throttling, prevent_overflow,
// window_effects, parent and window_classname, which it leaves as they are. A test of each backend
// holds its list (tests/unit/bridge/coverage_test.cpp for GTK); the README names what it lacks.
struct WindowBuilder {
  WindowEntry entry;                            // applied as far as the backend can, see above
  std::optional<WindowFeatures> features;       // for a window built for a new-window request
  std::optional<Point> position;                // replaces the entry's x and y
  NavigationHandler on_navigation;              // unset: the backend's default
  NavigationRefusedHandler on_navigation_refused;  // unset: a refusal only refuses
  NewWindowHandler on_new_window;               // unset: the backend's default
  PermissionHandler on_permission;              // unset: the engine's own handling
  std::vector<std::string> main_frame_scripts;  // run at document start, main frame only
};

Status build_window(App& app, WindowBuilder builder);
bool window_exists(App& app, std::string_view label);
Status navigate(App& app, std::string_view label, const url::Url& target);
// Runs a script in the window's page. A window without a live page of its own (its web process
// ended, or the error page stands in for its address) has nothing to run it in: it loads its
// address again instead, which is what the shell's Reload script asks of a page.
Status eval_script(App& app, std::string_view label, std::string_view script);
// An ordinary close request, as the user's close button makes.
Status request_close(App& app, std::string_view label);
// A second start of the program hands over to the running one, which brings its main window (the
// first configured one) to the front. When that window is gone, closed while a sign-in pop-up
// stayed open, the handler registered here builds it again first; without one, the window in
// front is brought forward instead.
void on_main_window_missing(App& app, std::function<void(App&)> handler);

// ---- event loop ---------------------------------------------------------------------------------

// Runs the task on the event-loop thread. Returns false when the loop can no longer take tasks.
bool post_task(App& app, std::function<void(App&)> task);
// Sends an event with a JSON payload to every window and web view with the label.
Status emit_to(App& app, std::string_view label, std::string_view event,
               const nlohmann::json& payload);

// ---- folders and opener -------------------------------------------------------------------------

// The per-user configuration folder joined with the application identifier; unset when the
// system cannot say where that is.
std::optional<std::string> app_config_dir(App& app);
// Opens the address with the system's default handler (no particular application).
Status open_url(App& app, std::string_view address);

// ---- menu ---------------------------------------------------------------------------------------

Status set_app_menu(App& app, const Menu& menu);
void on_menu_event(App& app, std::function<void(App&, const std::string& id)> handler);

// ---- assembly -----------------------------------------------------------------------------------

enum class WindowEventKind { CloseRequested, Destroyed, Other };
struct WindowEvent {
  std::string label;
  WindowEventKind kind = WindowEventKind::Other;
};
enum class RunEventKind { Ready, ExitRequested, Exit, Other };

// One of the shell's own bridge commands (plain names, not "plugin:..."): the call's arguments in,
// its answer or error out. The module that owns a command registers it by name in a CommandTable;
// a name no table holds is refused by the dispatcher with "Command <name> not found".
using Command = std::function<Result<nlohmann::json>(App& app, const nlohmann::json& args)>;
using CommandTable = std::map<std::string, Command, std::less<>>;

struct WindowStateOptions {
  std::string file_name = std::string(window_state::WINDOW_STATE_FILE_NAME);
  std::function<bool(std::string_view label)> filter;  // true: the window is tracked
};

// What is registered before build, in order; every backend builds the application from it.
struct AppBuilder {
  // "updater", "command_handler", "http", "opener", "window_state", "setup",
  // "window_event_handler", in the order they were registered.
  std::vector<std::string> registrations;
  std::optional<nlohmann::ordered_json> updater_section;
  CommandTable commands;  // the shell's own commands, by exact name
  bool http = false;
  bool opener = false;
  std::optional<WindowStateOptions> window_state;
  std::function<Status(App&)> setup;
  std::function<void(App&, const WindowEvent&)> window_event_handler;
};

std::unique_ptr<AppBuilder, void (*)(AppBuilder*)> make_builder();
void register_updater(AppBuilder& b, const nlohmann::ordered_json& updater_section);
void register_command_handler(AppBuilder& b, CommandTable commands);
void register_http(AppBuilder& b);
void register_opener(AppBuilder& b);
void register_window_state(AppBuilder& b, WindowStateOptions options);
void register_setup(AppBuilder& b, std::function<Status(App&)> setup);
void register_window_event_handler(AppBuilder& b,
                                   std::function<void(App&, const WindowEvent&)> handler);

// How a failed build or start of the application is reported, followed by ": " and the reason.
inline constexpr std::string_view BUILD_FAILURE = "error while building the desktop shell";
inline constexpr std::string_view SETUP_FAILURE =
    "Failed to setup app: error encountered during setup hook";

struct BuildInputs {
  const ShellConfig* config = nullptr;
  const acl::PermissionTable* permissions = nullptr;
  const LocalContent* local_content = nullptr;
  const RgbaImage* default_icon = nullptr;  // may be null
  std::string version;                      // the program's version text
};

// A start of the program that ends at build, before any window exists, and the status the process
// then ends with: a second start of the same application for the same user has handed over to the
// running program, which brings its main window to the front (0); or the system lacks what every
// window needs, and the user has been told so (the backend's own status, not 0).
struct StartEnded {
  int exit_status = 0;
};
// What build made of this start: the application, whose event loop is to run, or the start's end.
// After a start that ended, the caller runs nothing more of the application: no window, no setup
// hook, no window-state save, which would write over the running program's file.
using BuildOutcome = std::variant<App*, StartEnded>;

Result<BuildOutcome> build(std::unique_ptr<AppBuilder, void (*)(AppBuilder*)> builder,
                           BuildInputs inputs);
// Runs the event loop; returns the process exit status when the loop has ended.
int run_event_loop(App& app, std::function<void(App&, RunEventKind)> on_run_event);

// Saves every tracked window's six aspects to the window-state file.
Status save_window_state(App& app);

}  // namespace pellora::platform
