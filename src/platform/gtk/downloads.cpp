// Files the engine saves rather than shows: each goes under the user's download folder with a name
// no other file has (an export of the same name never replaces an earlier one), and a bar in the
// window shows its progress and, when done, offers "Open" and "Show in folder". Which responses may
// be saved at all is decided before this, with the navigation hooks; a page's downloads without
// the user's input are judged here, as they start. The bar keeps to a few rows of its own: it
// never pushes the page out of the window.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/downloads/file_name.h"
#include "base/log.h"
#include "platform/downloads/unprompted.h"
#include "platform/gtk/gtk_app.h"

namespace pellora::platform::gtk {
namespace {

std::string download_folder() {
  // Without XDG folders GLib names none (or the home folder itself): the files then go to a
  // folder of their own rather than among the user's dotfiles.
  const char* xdg = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (xdg && g_strcmp0(xdg, g_get_home_dir()) != 0) return xdg;
  g_autofree gchar* folder = g_build_filename(g_get_home_dir(), "Downloads", nullptr);
  return folder;
}

// A plain file name from the server's suggestion: no folders, no hidden file, never empty.
std::string safe_file_name(const char* suggested) {
  std::string name = suggested ? suggested : "";
  const auto slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  for (char& c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '_';
  }
  while (!name.empty() && (name.front() == '.' || name.front() == ' ')) name.erase(0, 1);
  if (name.empty()) name = "download";
  return name;
}

// "report.csv", "report (1).csv", "report (2).csv", ...; a compound extension stays whole.
std::string numbered(const std::string& name, int n) {
  if (n == 0) return name;
  std::size_t dot = name.find('.');
  if (dot == std::string::npos || dot == 0) dot = name.size();
  return name.substr(0, dot) + " (" + std::to_string(n) + ")" + name.substr(dot);
}

// The engine writes to "<name>.wkdownload" until the transfer is complete; that name too must fit.
constexpr char PARTIAL_SUFFIX[] = ".wkdownload";

// The longest name the folder's file system keeps, and no longer than most keep, so that the file
// can be copied elsewhere. (No file system in use keeps fewer than the least taken here.)
std::size_t longest_name(const std::string& folder) {
  const long kept = pathconf(folder.c_str(), _PC_NAME_MAX);
  const std::size_t most = downloads::MAX_NAME_BYTES;
  return kept > 0 ? std::clamp(static_cast<std::size_t>(kept), std::size_t{64}, most) : most;
}

bool taken(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

// Names handed to downloads still running: two saves of the same name at once get two names.
std::set<std::string>& reserved() {
  static std::set<std::string> paths;
  return paths;
}

std::string unique_path(const std::string& folder, const std::string& name) {
  const std::size_t room = longest_name(folder) - std::strlen(PARTIAL_SUFFIX);
  for (int n = 0;; ++n) {
    // A long name is shortened by as much as its number needs too.
    const std::size_t number = n == 0 ? 0 : numbered("", n).size();
    const std::string candidate = numbered(downloads::fit_file_name(name, room - number), n);
    g_autofree gchar* joined = g_build_filename(folder.c_str(), candidate.c_str(), nullptr);
    const std::string path(joined);
    // The engine writes to "<name>.wkdownload" and renames it when the transfer is complete,
    // so a failed or cancelled download never leaves a partial file under the final name.
    if (!taken(path) && !taken(path + ".wkdownload") && !reserved().count(path)) return path;
  }
}

// One download's row in the window's bar. The row's widget owns the record; the record holds the
// download, and a download still running when its row goes (with its window) is cancelled.
struct Row {
  static constexpr char kObjectKey[] = "pellora-download-row";
  Row() = default;
  Row(const Row&) = delete;
  Row& operator=(const Row&) = delete;
  ~Row();

  Ref<WebKitDownload> download;
  std::string path;
  // The row's widget and its children, which live as long as it (and this record) does, and the
  // bar that holds it, which outlives it.
  GtkWidget* row = nullptr;
  GtkWidget* bar = nullptr;
  GtkLabel* status = nullptr;
  GtkProgressBar* progress = nullptr;
  GtkWidget* cancel = nullptr;
  GtkWidget* open = nullptr;
  GtkWidget* show = nullptr;
  bool running = true;
};

Row::~Row() {
  reserved().erase(path);
  if (!download) return;
  g_signal_handlers_disconnect_by_data(download, this);
  if (running) webkit_download_cancel(download);
}

// The bar shows the newest rows only, and below them how many more there are and a button that
// clears the finished ones, so it takes a few rows' height however many files are saved. The bar's
// widget owns the record; the widgets it names are the bar's children.
constexpr int SHOWN_ROWS = 3;

struct Bar {
  static constexpr char kObjectKey[] = "pellora-download-bar";
  GtkWidget* rows = nullptr;  // the rows, oldest first
  GtkWidget* footer = nullptr;
  GtkLabel* more = nullptr;
  GtkWidget* clear = nullptr;
};

std::vector<GtkWidget*> rows_of(const Bar& bar) {
  std::vector<GtkWidget*> rows;
  g_autoptr(GList) children = gtk_container_get_children(GTK_CONTAINER(bar.rows));
  for (GList* it = children; it; it = it->next) rows.push_back(GTK_WIDGET(it->data));
  return rows;
}

// Shows the newest rows, counts the rest, and hides the bar when no row is left.
void refresh(GtkWidget* widget) {
  Bar& bar = record_of<Bar>(widget);
  const std::vector<GtkWidget*> rows = rows_of(bar);
  if (rows.empty()) {
    gtk_widget_hide(widget);
    return;
  }
  const int hidden = std::max(0, static_cast<int>(rows.size()) - SHOWN_ROWS);
  bool any_finished = false;
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    gtk_widget_set_visible(rows[i], i >= hidden);
    const Row* row = find_record<Row>(rows[i]);
    any_finished = any_finished || (row && !row->running);
  }
  const std::string more =
      hidden == 1 ? "1 more download" : std::to_string(hidden) + " more downloads";
  gtk_label_set_text(bar.more, more.c_str());
  gtk_widget_set_visible(GTK_WIDGET(bar.more), hidden > 0);
  gtk_widget_set_sensitive(bar.clear, any_finished);
  // One row has its own button to remove it.
  gtk_widget_set_visible(bar.footer, rows.size() > 1);
  gtk_widget_show(widget);
}

void launch(const std::string& path) {
  g_autofree gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (!uri) return;
  g_autoptr(GError) error = nullptr;
  // The user's own click on our bar, for a file the user asked to save: no page is involved.
  if (!g_app_info_launch_default_for_uri(uri, nullptr, &error)) {
    log_message(path + " could not be opened: " + (error ? error->message : "no application"));
  }
}

void on_open(GtkButton*, gpointer data) { launch(static_cast<Row*>(data)->path); }

void on_show_in_folder(GtkButton*, gpointer data) {
  g_autofree gchar* folder = g_path_get_dirname(static_cast<Row*>(data)->path.c_str());
  launch(folder);
}

void on_cancel(GtkButton*, gpointer data) {
  webkit_download_cancel(static_cast<Row*>(data)->download);
}

void on_dismiss(GtkButton*, gpointer data) {
  auto* row = static_cast<Row*>(data);
  GtkWidget* bar = row->bar;
  gtk_widget_destroy(row->row);  // releases the record
  refresh(bar);
}

void on_clear_finished(GtkButton*, gpointer data) {
  auto* widget = static_cast<GtkWidget*>(data);
  for (GtkWidget* row : rows_of(record_of<Bar>(widget))) {
    const Row* record = find_record<Row>(row);
    if (record && !record->running) gtk_widget_destroy(row);
  }
  refresh(widget);
}

std::string file_name(const std::string& path) {
  g_autofree gchar* base = g_path_get_basename(path.c_str());
  return base;
}

void on_progress(WebKitDownload* download, GParamSpec*, gpointer data) {
  auto* row = static_cast<Row*>(data);
  if (!row->running) return;
  gtk_progress_bar_set_fraction(row->progress, webkit_download_get_estimated_progress(download));
}

void on_failed(WebKitDownload*, GError* error, gpointer data) {
  auto* row = static_cast<Row*>(data);
  row->running = false;
  const bool cancelled = error && error->domain == WEBKIT_DOWNLOAD_ERROR &&
                         error->code == WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER;
  gtk_label_set_text(row->status, cancelled ? "Cancelled" : "Failed");
  std::string line = "download of " + file_name(row->path) + (cancelled ? " cancelled" : " failed");
  if (!cancelled && error) line += std::string(": ") + error->message;
  log_message(line);
}

// Emitted after "failed" too; only a download that did not fail is complete.
void on_finished(WebKitDownload*, gpointer data) {
  auto* row = static_cast<Row*>(data);
  reserved().erase(row->path);
  gtk_widget_hide(row->cancel);
  const bool failed = !row->running;
  row->running = false;
  refresh(row->bar);
  if (failed) return;
  gtk_progress_bar_set_fraction(row->progress, 1.0);
  gtk_label_set_text(row->status, "Done");
  gtk_widget_show(row->open);
  gtk_widget_show(row->show);
  log_message("downloaded " + row->path);
}

GtkWidget* bar_of(Window& window) {
  if (window.download_bar) return window.download_bar;
  window.download_bar = Ref<GtkWidget>::share(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  GtkWidget* widget = window.download_bar;
  gtk_style_context_add_class(gtk_widget_get_style_context(widget), "download-bar");
  Bar& bar = record_of<Bar>(widget);
  bar.rows = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  bar.footer = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  g_object_set(bar.footer, "margin", 6, nullptr);
  bar.more = GTK_LABEL(gtk_label_new(""));
  bar.clear = gtk_button_new_with_mnemonic("C_lear finished");
  g_signal_connect(bar.clear, "clicked", G_CALLBACK(on_clear_finished), widget);
  gtk_box_pack_start(GTK_BOX(bar.footer), GTK_WIDGET(bar.more), FALSE, FALSE, 0);
  gtk_box_pack_end(GTK_BOX(bar.footer), bar.clear, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(widget), bar.rows, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(widget), bar.footer, FALSE, FALSE, 0);
  gtk_widget_show(bar.rows);
  gtk_widget_show_all(bar.footer);
  // Below the page, so the page does not move under the pointer when the bar comes: packed at
  // the box's end, ahead of the web view in the box's list.
  gtk_box_pack_end(window.layout, widget, FALSE, FALSE, 0);
  int view_position = 0;
  gtk_container_child_get(GTK_CONTAINER(window.layout), GTK_WIDGET(window.view), "position",
                          &view_position, nullptr);
  gtk_box_reorder_child(window.layout, widget, view_position);
  return widget;
}

GtkWidget* button(const char* label, GCallback callback, Row* row) {
  GtkWidget* widget = gtk_button_new_with_mnemonic(label);
  g_signal_connect(widget, "clicked", callback, row);
  return widget;
}

Row& add_row(Window& window, WebKitDownload* download, const std::string& path) {
  GtkWidget* bar = bar_of(window);
  GtkWidget* widget = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  Row* row = &record_of<Row>(widget);
  row->row = widget;
  row->bar = bar;
  row->download = Ref<WebKitDownload>::share(download);
  row->path = path;
  reserved().insert(path);
  g_object_set(row->row, "margin", 6, nullptr);
  GtkWidget* name = gtk_label_new(file_name(row->path).c_str());
  gtk_label_set_ellipsize(GTK_LABEL(name), PANGO_ELLIPSIZE_MIDDLE);
  gtk_widget_set_tooltip_text(name, row->path.c_str());
  row->progress = GTK_PROGRESS_BAR(gtk_progress_bar_new());
  gtk_widget_set_valign(GTK_WIDGET(row->progress), GTK_ALIGN_CENTER);
  gtk_widget_set_size_request(GTK_WIDGET(row->progress), 160, -1);
  row->status = GTK_LABEL(gtk_label_new("Downloading"));
  row->cancel = button("_Cancel", G_CALLBACK(on_cancel), row);
  row->open = button("_Open", G_CALLBACK(on_open), row);
  row->show = button("_Show in folder", G_CALLBACK(on_show_in_folder), row);
  GtkWidget* dismiss = gtk_button_new_from_icon_name("window-close-symbolic", GTK_ICON_SIZE_BUTTON);
  gtk_widget_set_tooltip_text(dismiss, "Remove from the list");
  g_signal_connect(dismiss, "clicked", G_CALLBACK(on_dismiss), row);

  GtkBox* box = GTK_BOX(row->row);
  gtk_box_pack_start(box, name, FALSE, FALSE, 0);
  gtk_box_pack_start(box, GTK_WIDGET(row->progress), FALSE, FALSE, 0);
  gtk_box_pack_start(box, GTK_WIDGET(row->status), FALSE, FALSE, 0);
  gtk_box_pack_end(box, dismiss, FALSE, FALSE, 0);
  gtk_box_pack_end(box, row->show, FALSE, FALSE, 0);
  gtk_box_pack_end(box, row->open, FALSE, FALSE, 0);
  gtk_box_pack_end(box, row->cancel, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(record_of<Bar>(bar).rows), row->row, FALSE, FALSE, 0);
  gtk_widget_show_all(row->row);
  gtk_widget_hide(row->open);
  gtk_widget_hide(row->show);
  refresh(bar);
  return *row;
}

Window* window_of(App& app, WebKitDownload* download) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  return view ? find_window(app, view) : nullptr;
}

// Gives the download its file and its row.
void save(App& app, WebKitDownload* download, const std::string& suggested) {
  const std::string folder = download_folder();
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
    log_message("the download folder " + folder + " cannot be made");
    webkit_download_cancel(download);
    return;
  }
  const std::string path = unique_path(folder, safe_file_name(suggested.c_str()));
  g_autofree gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, uri);

  Window* window = window_of(app, download);
  if (!window && !live_windows(app).empty()) window = live_windows(app).front();
  if (!window) return;  // the program is closing: nothing to show it in
  Row& row = add_row(*window, download, path);
  g_signal_connect(download, "notify::estimated-progress", G_CALLBACK(on_progress), &row);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), &row);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), &row);
}

// A download waits for its destination while the user is asked about it: the engine goes on only
// once the destination is set, or cancels it.
gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  App& app = *static_cast<App*>(data);
  std::string name = suggested ? suggested : "";
  Window* window = window_of(app, download);
  if (!window) {
    save(app, download, name);
    return TRUE;
  }
  const auto page = url::parse(window->committed_uri);
  const std::string origin = page ? page->origin() : "null";
  const auto kept = origin == "null"
                        ? std::nullopt
                        : kept_site_answer(app, origin, site_permissions::Kind::MultipleDownloads);
  switch (downloads::judge_download(window->unprompted_downloads, origin, window->last_input_time,
                                    g_get_monotonic_time(), kept)) {
    case downloads::DownloadVerdict::Go:
      save(app, download, name);
      break;
    case downloads::DownloadVerdict::Ask:
      hold_download(app, *window, origin, download,
                    [&app, name](WebKitDownload* held) { save(app, held, name); });
      break;
    case downloads::DownloadVerdict::Refuse:
      block_download(download);
      break;
  }
  return TRUE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), data);
}

// Only a successful answer with a body holds a file: an error status is the error page's to show,
// and "No Content" leaves the page as it is.
bool holds_a_file(WebKitURIResponse* response) {
  const guint status = response ? webkit_uri_response_get_status_code(response) : 0;
  return status >= 200 && status < 300 && status != 204 && status != 205;
}

}  // namespace

bool saved_rather_than_shown(WebKitResponsePolicyDecision* decision) {
  return !webkit_response_policy_decision_is_mime_type_supported(decision) &&
         holds_a_file(webkit_response_policy_decision_get_response(decision));
}

void watch_downloads(App& app, WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), &app);
}

}  // namespace pellora::platform::gtk
