#pragma once
// The GTK backend's own records behind the platform handles. Only gtk/*.cpp include this.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/app.h"
#include "platform/bridge/bridge.h"
#include "platform/core/native.h"
#include "platform/downloads/unprompted.h"
#include "platform/gtk/compat.h"
#include "platform/gtk/owned.h"
#include "platform/local_content.h"
#include "platform/opener/launch_gate.h"
#include "platform/site_permissions/store.h"
#include "platform/window_state/tracker.h"

namespace pellora::platform {

namespace gtk {

// What the error page and crash recovery know of a window's page (error_page.cpp,
// crash_recovery.cpp).
struct PageRecovery {
  std::string error_page_for;        // the address the error page stands in for, while it shows
  bool error_page_starting = false;  // the error page has been asked for and not yet started
  bool retry_when_online = false;    // the error page is for a network failure
  bool web_process_gone = false;     // since the last load started
  std::int64_t last_crash_time = 0;  // g_get_monotonic_time(); 0 for never
  // slow_response.cpp and error_status.cpp: a number that changes with every step of every load
  // (start, redirect, commit, end, failure), so a timer or a reply can tell whether the load it
  // was for is still where it was; and the time-outs of one address since a page last committed.
  std::uint64_t load_step = 0;
  bool page_shows = false;  // the last document committed is the window's own, not the error page
  bool response_wait_bounded = false;  // for the load under way
  int time_outs_in_a_row = 0;
  std::uint64_t error_pages_shown = 0;  // tells a retry timer whether its error page still shows
};

struct HeldNavigation {
  std::string uri;
  opener::LaunchCircumstances launch;  // as the navigation was decided
  std::int64_t since = 0;              // g_get_monotonic_time()
  // For a server redirect of the window's own load: the address that redirected, which the load
  // was for.
  std::string redirected_from;
};

// The least and greatest page-area sizes of a window, kept so that they can follow a menu bar
// that is put above the page later (window.cpp).
struct PageLimits {
  std::optional<int> min_width, min_height, max_width, max_height;
};

// The find-in-page bar above the page (browser_keys.cpp); made on first Ctrl+F, then hidden and
// shown again.
struct FindBar {
  Ref<GtkWidget> box;
  Ref<GtkSearchEntry> entry;
  Ref<GtkLabel> matches;
};

// What the windows' pages share through one user content manager (a pop-up's page runs its
// opener's scripts): the main-frame scripts added to it, each once, and what the last
// window.open of one of its pages said about a place.
struct SharedContent {
  static constexpr char kObjectKey[] = "pellora-shared-content";
  std::set<std::string> main_frame_scripts;
  bool open_names_place = false;
};

}  // namespace gtk

// The GTK part of a window (Window::native): its widgets and web view, and what the hooks keep of
// its page. It holds a reference to each widget it names, so none of them is freed while the
// record lives.
struct NativeWindow {
  App* app = nullptr;        // the application the window belongs to, which outlives it
  Window* shared = nullptr;  // the window's record in App::windows, which owns this one
  gtk::Ref<GtkWindow> window;
  gtk::Ref<GtkBox> layout;  // menu bar (when the application has one) above the web view
  gtk::Ref<GtkWidget> menu_bar;
  gtk::Ref<WebKitWebView> view;
  bool zoom_hotkeys = false;
  bool place_at_requested_position = false;  // a pop-up takes the position the page asked for
  bool position_requested = false;  // ...and the page's window.open named one (0,0 included)
  std::string opener_label;         // the window whose page asked for this one, if any
  std::optional<Point> explicit_position;
  bool close_requested = false;  // a close is on its way: GTK delivers it from its loop
  // The address of the document the web view shows: set when a load commits, so it does not turn
  // to a new address while that address is still loading and the old document still runs. Empty
  // until the first document commits.
  std::string committed_uri;
  // What the web-process extension reported: whether it runs in this view's process, whether the
  // committed document holds frames, and which frame the user's latest input reached.
  bool frames_reported = false;
  bool document_has_subframes = false;
  std::optional<bool> last_input_in_main_frame;
  std::string last_input_origin;     // of the frame's document; "null" when opaque
  std::int64_t last_input_time = 0;  // g_get_monotonic_time()
  // Navigations the window's rules refused while the engine could not say whose they are: the
  // engine was let start them, the extension keeps them from the main frame (and the refusal's
  // consequences follow), a frame inside the page loads them.
  std::vector<gtk::HeldNavigation> held_navigations;
  std::string load_started_uri;  // the address the main frame's latest load started with
  // The size the window takes when it leaves full screen or maximized, when chrome came or went
  // while it was stretched: the window manager would otherwise bring back the size it had before,
  // whose page area no longer matches.
  std::optional<std::pair<int, int>> normal_size;
  std::optional<gtk::PageLimits> page_limits;
  gtk::Ref<GtkAccelGroup> accelerators;
  gtk::PageRecovery recovery;
  std::optional<gtk::FindBar> find_bar;
  gtk::Ref<GtkWidget> download_bar;  // downloads.cpp
  bool listeners_watched = false;    // bridge.cpp: the page's event listeners end with its document
  // downloads.cpp: what the window's pages saved without the user's input.
  downloads::UnpromptedDownloads unprompted_downloads;
};

// The toolkit's part of the application (platform/core/native.h).
struct NativeApp {
  gtk::Ref<WebKitWebContext> context;  // shared by every window without a proxy of its own
  std::map<std::string, gtk::Ref<WebKitWebContext>> proxied_contexts;  // proxy address -> context
  std::string data_dir, cache_dir;

  gtk::Ref<GApplication> application;  // holds the program's name on the session bus
  // The user's answers to sites' notification and location requests, read on first need.
  std::optional<site_permissions::Answers> site_answers;
  // The GL driver's early load on a machine without a GPU (renderer_choice.cpp): the thread, and
  // the display it opened (an EGLDisplay), read once the thread is joined.
  std::thread gl_driver_load;
  void* gl_driver_display = nullptr;
};

namespace gtk {

// In this backend's code a window is its GTK part; `shared` leads to the rest.
using Window = NativeWindow;

using core::live_windows;
inline Window* find_window(App& app, std::string_view label) {
  return core::find_native_window(app, label);
}
Window* find_window(App& app, WebKitWebView* view);
// Runs `task` once from the event loop when nothing of higher `priority` waits; what it captures
// lives until then (or until the loop is torn down). Safe from any thread.
void run_when_idle(int priority, std::function<void()> task);

// permission_prompt.cpp
// Answers a notification or location request that the window's handler left to the user: from
// the answer given before for the site, else by a bar above the page. False for other kinds.
bool ask_user(App& app, Window& window, WebKitPermissionRequest* request, PermissionKind kind);
// A question to the user in a bar above the page and below the menu bar, with "Block"
// (QUESTION_BLOCK) and "Allow" (QUESTION_ALLOW). The bar is named `key`, so that a later request
// of the same site and kind finds it and waits for the same answer; the caller keeps its record
// on the bar, then shows it with the question's text and the handler of its "response" signal.
inline constexpr int QUESTION_BLOCK = 1;
inline constexpr int QUESTION_ALLOW = 2;
GtkWidget* find_question_bar(Window& window, const std::string& key);
GtkWidget* new_question_bar(const std::string& key);
void show_question_bar(Window& window, GtkWidget* bar, const std::string& text,
                       GCallback on_response, gpointer data);
// The user's answer kept for a site (an origin) and kind, if any; and keeping one, across restarts.
std::optional<bool> kept_site_answer(App& app, const std::string& origin,
                                     site_permissions::Kind kind);
void keep_site_answer(App& app, const std::string& origin, site_permissions::Kind kind,
                      bool allowed);
// A click on one of the window's page's notifications brings the window to the front.
void watch_notifications(Window& window);
// Hands the engine the sites whose notifications the user allowed or blocked before.
void seed_notification_permissions(App& app, WebKitWebContext* context);
// Pages of a site whose notifications the user blocked read Notification.permission as "denied"
// from the start. (The engine reports a site seeded as blocked as "default" until the page asks,
// and then answers "denied" without a prompt.)
void add_blocked_notification_script(App& app, WebKitUserContentManager* manager);

// single_instance.cpp
// Takes the application identifier on the session bus. When another program holds it already, asks
// that one to bring its main window to the front, and answers that this start ends with status 0.
std::optional<StartEnded> claim_single_instance(App& app);

// exit_signals.cpp
// SIGTERM, SIGHUP and SIGINT end the program as Quit does, from the event loop.
void watch_exit_signals(App& app);

// web_context.cpp
Status init_web_context(App& app);
WebKitWebContext* context_for(App& app, const WindowEntry& entry);

// web_view_hooks.cpp
void connect_hooks(App& app, Window& window);
// Lets the pages of a content manager's views say whether their window.open calls name a place.
void watch_open_requests(WebKitUserContentManager* manager);

// window.cpp
// Keeps a live window's page area when chrome `added` pixels high has just been put above it (or
// taken away, when negative): the window's height and size limits change by that much.
void grow_for_chrome(Window& window, int added);
// The window's ordinary close, as its close button asks for it; a close already on its way is not
// asked for again.
void close_window(Window& window);

// menu_bar.cpp
void attach_menu_bar(App& app, Window& window);

// opener.cpp: the opener's page script, into every frame of the manager's pages (whether a page
// may use it is for the permission table to say).
void add_opener_script(WebKitUserContentManager* manager);

// error_page.cpp: our own page in place of an address the window cannot load.
enum class LoadFailure {
  Offline,
  NameNotResolved,
  Refused,
  TimedOut,
  Tls,
  Crashed,
  HttpStatus,
  Other
};
void watch_load_failures(App& app, Window& window);
// Shows the error page for `address` (`http_status` names the status of an HttpStatus failure);
// false when this edition's local content has none.
bool show_error_page(App& app, Window& window, const std::string& address, LoadFailure failure,
                     unsigned http_status = 0);
// Whether the window shows the error page in place of what it cannot load: the shell's own
// windows do, a page's pop-ups keep what their flows show.
bool shows_error_pages(const Window& window);

// slow_response.cpp: a load whose response does not begin within a bounded wait ends in the error
// page, which then loads the address again by itself, waiting longer each time.
void watch_response_time(Window& window);
void retry_after_time_out(Window& window, const std::string& address);

// error_status.cpp: an error status that comes without a page of its own shows the error page.
void watch_error_statuses(Window& window);

// crash_recovery.cpp
void watch_web_process(App& app, Window& window);
// A window whose page cannot run a script (its web process ended, or the error page stands in for
// its address) loads its address again instead; returns whether it did.
bool reload_if_no_live_page(Window& window);

// downloads.cpp
void watch_downloads(App& app, WebKitWebContext* context);
// Whether a response is a file to save: the engine shows only the types it can display, and
// would drop any other (an export served as application/octet-stream) without a word.
bool saved_rather_than_shown(WebKitResponsePolicyDecision* decision);

// download_prompt.cpp
// Holds a download that a page of `origin` started unasked behind a bar above the page ("... wants
// to download multiple files", Block / Allow); the answer is kept for the site. On Allow `go_on`
// runs for each download held by the bar; on Block, or when the bar goes unanswered with its
// window, each is cancelled. Past a few held ones, the site's further downloads are cancelled
// while the bar asks.
void hold_download(App& app, Window& window, const std::string& origin, WebKitDownload* download,
                   std::function<void(WebKitDownload*)> go_on);
// Cancels a download the user does not let the site make, saying so on the error stream.
void block_download(WebKitDownload* download);

// browser_keys.cpp
void connect_browser_keys(App& app, Window& window);

// renderer_choice.cpp
// Whether the folder (the system's is "/dev/dri") holds a GPU render node.
bool has_render_node(const char* dri_folder);
// Whether the words of a space-separated extension list include `name`.
bool has_extension(std::string_view extensions, std::string_view name);
// Called once GTK has opened the display and before any web context exists. Returns whether
// pages are drawn without a GPU (an X11 display on a machine without a render node), where the
// switch is set.
bool choose_renderer();
// Loads the GL driver on a thread while the first windows are built; the end joins the thread
// and closes its display. Both are for the main thread; the end may come without a start.
void start_gl_driver_load(App& app);
void end_gl_driver_load(App& app);

// spell_checking.cpp
void enable_spell_checking(WebKitWebContext* context);
// Turns spelling on for the view's context at the first click or key press in the view, before the
// page handles it, if it is not on yet.
void enable_spell_checking_on_first_input(WebKitWebView* view);
// The dictionaries to ask for, from the locale's language names (g_get_language_names()).
std::vector<std::string> spelling_languages(const char* const* language_names);

// bridge.cpp: the script bridge's transport.
// Called once for every web context as it is made (the shared one and any per-proxy one), before
// any web view uses it: registers the bridge's scheme, secure and CORS-enabled, so https pages may
// call it without mixed-content blocking and fetch() may reach it.
void install_bridge(App& app, WebKitWebContext* context);

// window_state_facility.cpp
// Reports a tracked window's changes to the window-state facility while the window lives.
void watch_window_state(App& app, Window& window);

}  // namespace gtk
}  // namespace pellora::platform
