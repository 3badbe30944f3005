// Downloads a site starts one after another without the user's input wait behind a bar above the
// page that names the site, with "Block" and "Allow". The answer holds for that origin from then
// on, across restarts, beside the site's notification and location answers.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/log.h"
#include "platform/gtk/gtk_app.h"

namespace pellora::platform::gtk {
namespace {

struct HeldDownload {
  Ref<WebKitDownload> download;
  std::function<void(WebKitDownload*)> go_on;
};

// One bar per window and site, owned by the bar; downloads the site starts while it shows wait
// for its answer too.
struct DownloadPrompt {
  static constexpr char kObjectKey[] = "pellora-download-prompt";
  DownloadPrompt() = default;
  DownloadPrompt(const DownloadPrompt&) = delete;
  DownloadPrompt& operator=(const DownloadPrompt&) = delete;
  ~DownloadPrompt() { answer(false); }

  void answer(bool allowed) {
    std::vector<HeldDownload> answered = std::exchange(held, {});
    for (HeldDownload& h : answered) {
      g_signal_handlers_disconnect_by_data(h.download, this);
      if (allowed) {
        h.go_on(h.download);
      } else {
        block_download(h.download);
      }
    }
  }

  App* app = nullptr;
  std::string window_label;
  std::string origin;
  std::vector<HeldDownload> held;
};

// A held download can still fail (the server ends the connection): it is then no longer the
// bar's to answer.
void on_held_failed(WebKitDownload* download, GError*, gpointer data) {
  auto* prompt = static_cast<DownloadPrompt*>(data);
  g_signal_handlers_disconnect_by_data(download, prompt);
  std::erase_if(prompt->held, [&](const HeldDownload& h) { return h.download.get() == download; });
}

// The answer is kept for the site; an opaque origin ("null": a data: or sandboxed page) is no site
// to keep it for.
void on_response(GtkInfoBar* bar, int response, gpointer data) {
  auto* prompt = static_cast<DownloadPrompt*>(data);
  const bool allowed = response == QUESTION_ALLOW;
  if ((response == QUESTION_ALLOW || response == QUESTION_BLOCK) && prompt->origin != "null") {
    keep_site_answer(*prompt->app, prompt->origin, site_permissions::Kind::MultipleDownloads,
                     allowed);
  }
  if (Window* window = find_window(*prompt->app, prompt->window_label)) {
    downloads::note_answer(window->unprompted_downloads, g_get_monotonic_time());
  }
  prompt->answer(allowed);
  gtk_widget_destroy(GTK_WIDGET(bar));
}

std::string site_name(const std::string& origin) {
  auto site = url::parse(origin);
  return site && !site->host().empty() ? site->host() : origin;
}

}  // namespace

void block_download(WebKitDownload* download) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  log_message(std::string("download of ") + (uri ? uri : "a file") +
              " blocked: the site may not save more files unasked");
  webkit_download_cancel(download);
}

void hold_download(App& app, Window& window, const std::string& origin, WebKitDownload* download,
                   std::function<void(WebKitDownload*)> go_on) {
  const std::string key = "pellora-downloads:" + origin;
  HeldDownload held{Ref<WebKitDownload>::share(download), std::move(go_on)};
  if (GtkWidget* shown = find_question_bar(window, key)) {
    DownloadPrompt& prompt = record_of<DownloadPrompt>(shown);
    if (prompt.held.size() >= downloads::MAX_HELD_DOWNLOADS) {
      block_download(download);
      return;
    }
    g_signal_connect(download, "failed", G_CALLBACK(on_held_failed), &prompt);
    prompt.held.push_back(std::move(held));
    return;
  }
  GtkWidget* bar = new_question_bar(key);
  DownloadPrompt& prompt = record_of<DownloadPrompt>(bar);
  prompt.app = &app;
  prompt.window_label = window.shared->label;
  prompt.origin = origin;
  g_signal_connect(download, "failed", G_CALLBACK(on_held_failed), &prompt);
  prompt.held.push_back(std::move(held));
  const std::string question = site_name(origin) + " wants to download multiple files";
  show_question_bar(window, bar, question, G_CALLBACK(on_response), &prompt);
  log_message(question + " waits for the user's answer");
}

}  // namespace pellora::platform::gtk
