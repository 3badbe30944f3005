// Asking the user about what the shell leaves to the user: a site's notifications and location.
// A bar above the page names the site and the request with "Block" and "Allow"; the answer holds
// for that origin from then on, across restarts, so nobody is asked twice.
#include <set>
#include <string>
#include <vector>

#include "platform/gtk/blocked_notifications_script.h"
#include "platform/gtk/gtk_app.h"
#include "platform/site_permissions/store.h"

namespace pellora::platform::gtk {
namespace {

namespace sp = site_permissions;

std::filesystem::path answers_file(App& app) {
  auto dir = app_config_dir(app);
  return dir ? std::filesystem::path(*dir) / sp::SITE_PERMISSIONS_FILE_NAME
             : std::filesystem::path();
}

std::optional<sp::Kind> asked_kind(PermissionKind kind) {
  if (kind == PermissionKind::Notifications) return sp::Kind::Notifications;
  if (kind == PermissionKind::Geolocation) return sp::Kind::Geolocation;
  return std::nullopt;
}

void answer_all(std::vector<Ref<WebKitPermissionRequest>>& requests, bool allowed) {
  for (WebKitPermissionRequest* request : requests) {
    if (allowed) {
      webkit_permission_request_allow(request);
    } else {
      webkit_permission_request_deny(request);
    }
  }
  requests.clear();
}

// One bar per window, site and kind, owned by the bar; requests that come while it shows wait for
// its answer, and a bar that goes unanswered (its window closed) refuses them.
struct Prompt {
  static constexpr char kObjectKey[] = "pellora-permission-prompt";
  Prompt() = default;
  Prompt(const Prompt&) = delete;
  Prompt& operator=(const Prompt&) = delete;
  ~Prompt() { answer_all(requests, false); }

  App* app = nullptr;
  std::string origin;
  sp::Kind kind{};
  std::vector<Ref<WebKitPermissionRequest>> requests;
};

void on_response(GtkInfoBar* bar, int response, gpointer data) {
  auto* prompt = static_cast<Prompt*>(data);
  const bool allowed = response == QUESTION_ALLOW;
  if (response == QUESTION_ALLOW || response == QUESTION_BLOCK) {
    keep_site_answer(*prompt->app, prompt->origin, prompt->kind, allowed);
  }
  answer_all(prompt->requests, allowed);
  gtk_widget_destroy(GTK_WIDGET(bar));
}

std::string question(const url::Url& site, sp::Kind kind) {
  const std::string who = site.host().empty() ? site.origin() : site.host();
  return who + (kind == sp::Kind::Notifications ? " wants to show notifications"
                                                : " wants to know your location");
}

bool shows_question_bar(Window& window) {
  g_autoptr(GList) children = gtk_container_get_children(GTK_CONTAINER(window.layout));
  for (GList* it = children; it; it = it->next) {
    if (GTK_IS_INFO_BAR(it->data)) return true;
  }
  return false;
}

bool is_alt_key(guint keyval) {
  return keyval == GDK_KEY_Alt_L || keyval == GDK_KEY_Alt_R || keyval == GDK_KEY_Meta_L ||
         keyval == GDK_KEY_Meta_R;
}

// The keys a question bar took, by hardware key, owned by the toplevel: each one's release is the
// bar's too.
struct BarKeys {
  static constexpr char kObjectKey[] = "pellora-question-bar-keys";
  std::set<guint16> taken;
};

// A bar's answer keys (Alt+B, Alt+A) are the bar's alone. The page would otherwise hear the Alt
// press before the bar takes the letter, and count it as the user's input: a page could then open
// a window, or hand over an address, on the very key that answered the shell's question. So while
// a bar shows, Alt goes to no page, a mnemonic key is tried on the window's own widgets before
// the page, and the release of a key taken so goes nowhere either. Other keys, Alt held or not,
// are the page's as ever.
gboolean on_key_press_for_bars(GtkWidget* toplevel, GdkEventKey* event, gpointer data) {
  auto& window = *static_cast<Window*>(data);
  if (!shows_question_bar(window)) return FALSE;
  const auto modifiers =
      static_cast<GdkModifierType>(event->state & gtk_accelerator_get_default_mod_mask());
  const bool taken =
      is_alt_key(event->keyval) ||
      (modifiers == gtk_window_get_mnemonic_modifier(window.window) &&
       gtk_window_mnemonic_activate(window.window, event->keyval, modifiers));
  if (!taken) return FALSE;
  record_of<BarKeys>(toplevel).taken.insert(event->hardware_keycode);
  return TRUE;
}

gboolean on_key_release_for_bars(GtkWidget* toplevel, GdkEventKey* event, gpointer) {
  BarKeys* keys = find_record<BarKeys>(toplevel);
  return keys && keys->taken.erase(event->hardware_keycode) > 0 ? TRUE : FALSE;
}

void keep_answer_keys_from_the_page(Window& window) {
  if (find_record<BarKeys>(window.window)) return;
  record_of<BarKeys>(window.window);
  g_signal_connect(window.window, "key-press-event", G_CALLBACK(on_key_press_for_bars), &window);
  g_signal_connect(window.window, "key-release-event", G_CALLBACK(on_key_release_for_bars),
                   nullptr);
}

}  // namespace

GtkWidget* find_question_bar(Window& window, const std::string& key) {
  g_autoptr(GList) children = gtk_container_get_children(GTK_CONTAINER(window.layout));
  for (GList* it = children; it; it = it->next) {
    const char* name = gtk_widget_get_name(GTK_WIDGET(it->data));
    if (GTK_IS_INFO_BAR(it->data) && name && key == name) return GTK_WIDGET(it->data);
  }
  return nullptr;
}

GtkWidget* new_question_bar(const std::string& key) {
  GtkWidget* bar =
      gtk_info_bar_new_with_buttons("_Block", QUESTION_BLOCK, "_Allow", QUESTION_ALLOW, nullptr);
  gtk_widget_set_name(bar, key.c_str());
  gtk_info_bar_set_message_type(GTK_INFO_BAR(bar), GTK_MESSAGE_QUESTION);
  return bar;
}

void show_question_bar(Window& window, GtkWidget* bar, const std::string& text,
                       GCallback on_response, gpointer data) {
  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(bar))), label);
  g_signal_connect(bar, "response", on_response, data);
  // Above the page and below the menu bar: the bar takes its height from the page, not the window.
  gtk_box_pack_start(window.layout, bar, FALSE, FALSE, 0);
  gtk_box_reorder_child(window.layout, bar, window.menu_bar ? 1 : 0);
  gtk_widget_show_all(bar);
  keep_answer_keys_from_the_page(window);
}

std::optional<bool> kept_site_answer(App& app, const std::string& origin, sp::Kind kind) {
  if (!app.native->site_answers) app.native->site_answers = sp::read_answers(answers_file(app));
  return sp::answer_for(*app.native->site_answers, origin, kind);
}

void keep_site_answer(App& app, const std::string& origin, sp::Kind kind, bool allowed) {
  if (!app.native->site_answers) app.native->site_answers = sp::read_answers(answers_file(app));
  (*app.native->site_answers)[{origin, kind}] = allowed;
  if (auto file = answers_file(app); !file.empty()) {
    // Unsaved, it is asked again next time.
    ignore_failure(sp::write_answers(file, *app.native->site_answers), "saving the site answers");
  }
}

bool ask_user(App& app, Window& window, WebKitPermissionRequest* request, PermissionKind kind) {
  auto asked = asked_kind(kind);
  auto site = url::parse(window.committed_uri);
  if (!asked || !site || site->origin() == "null") return false;
  const std::string origin = site->origin();

  if (!app.native->site_answers) app.native->site_answers = sp::read_answers(answers_file(app));
  if (auto known = sp::answer_for(*app.native->site_answers, origin, *asked)) {
    if (*known) {
      webkit_permission_request_allow(request);
    } else {
      webkit_permission_request_deny(request);
    }
    return true;
  }

  const std::string key =
      "pellora-ask:" + origin + (*asked == sp::Kind::Notifications ? "#n" : "#g");
  if (GtkWidget* shown = find_question_bar(window, key)) {
    record_of<Prompt>(shown).requests.push_back(Ref<WebKitPermissionRequest>::share(request));
    return true;
  }
  GtkWidget* bar = new_question_bar(key);
  Prompt& prompt = record_of<Prompt>(bar);
  prompt.app = &app;
  prompt.origin = origin;
  prompt.kind = *asked;
  prompt.requests.push_back(Ref<WebKitPermissionRequest>::share(request));
  show_question_bar(window, bar, question(*site, *asked), G_CALLBACK(on_response), &prompt);
  return true;
}

namespace {

// The engine shows a page's notifications through the desktop's notification service; a click on
// one brings the window of that page to the front.
gboolean on_show_notification(WebKitWebView*, WebKitNotification* notification, gpointer data) {
  using Toplevel = Ref<GtkWindow>;  // the notification may outlive our record of the window
  g_signal_connect_data(
      notification, "clicked", G_CALLBACK(+[](WebKitNotification*, gpointer toplevel) {
        gtk_window_present(*static_cast<Toplevel*>(toplevel));
      }),
      new Toplevel(static_cast<Window*>(data)->window),
      [](gpointer toplevel, GClosure*) { delete static_cast<Toplevel*>(toplevel); },
      GConnectFlags(0));
  return FALSE;  // the engine's own display
}

}  // namespace

void watch_notifications(Window& window) {
  g_signal_connect(window.view, "show-notification", G_CALLBACK(on_show_notification), &window);
}

void seed_notification_permissions(App& app, WebKitWebContext* context) {
  if (!app.native->site_answers) app.native->site_answers = sp::read_answers(answers_file(app));
  g_autolist(WebKitSecurityOrigin) allowed = nullptr;
  g_autolist(WebKitSecurityOrigin) blocked = nullptr;
  for (const auto& [key, is_allowed] : *app.native->site_answers) {
    if (key.second != sp::Kind::Notifications) continue;
    WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(key.first.c_str());
    if (!origin) continue;
    if (is_allowed) {
      allowed = g_list_prepend(allowed, origin);
    } else {
      blocked = g_list_prepend(blocked, origin);
    }
  }
  webkit_web_context_initialize_notification_permissions(context, allowed, blocked);
}

void add_blocked_notification_script(App& app, WebKitUserContentManager* manager) {
  if (!app.native->site_answers) app.native->site_answers = sp::read_answers(answers_file(app));
  std::vector<std::string> sites;
  for (const auto& [key, is_allowed] : *app.native->site_answers) {
    if (key.second == sp::Kind::Notifications && !is_allowed) sites.push_back(key.first + "/*");
  }
  if (sites.empty()) return;
  std::vector<const gchar*> allow_list;
  for (const std::string& site : sites) allow_list.push_back(site.c_str());
  allow_list.push_back(nullptr);
  g_autoptr(WebKitUserScript) script = webkit_user_script_new(
      BLOCKED_NOTIFICATIONS_JS, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list.data(), nullptr);
  webkit_user_content_manager_add_script(manager, script);
}

}  // namespace pellora::platform::gtk
