// The web contexts behind the windows and the local-content scheme.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "platform/gtk/gtk_app.h"
#include "platform/gtk/web_process/frame_reports.h"
#include "platform/local_content.h"

namespace pellora::platform::gtk {
namespace {

std::string join(const char* base, const std::string& name) {
  g_autofree gchar* joined = g_build_filename(base, name.c_str(), nullptr);
  return joined;
}

// Serves the local content scheme from the local content table.
void serve_local(WebKitURISchemeRequest* request, gpointer data) {
  App& app = *static_cast<App*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  g_autoptr(GUri) parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  const std::string host = parsed && g_uri_get_host(parsed) ? g_uri_get_host(parsed) : "";
  const std::string path = parsed ? g_uri_get_path(parsed) : "";
  LocalAnswer answer = answer_local_request(app.local_content, uri ? uri : "", host, path);
  if (answer.refused) {
    g_autoptr(GError) error =
        g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, answer.refusal.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    return;
  }
  auto* bytes_owner = new std::string(std::move(answer.body));
  g_autoptr(GBytes) bytes = g_bytes_new_with_free_func(
      bytes_owner->data(), bytes_owner->size(),
      [](gpointer owner) { delete static_cast<std::string*>(owner); }, bytes_owner);
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(g_bytes_get_size(bytes)),
                                   answer.mime_type.c_str());
}

// Where the web-process extension sends a main-frame request it keeps from a refused address:
// every request fails as cancelled, which leaves the showing document in place and no error page.
void refuse_kept(WebKitURISchemeRequest* request, gpointer) {
  g_autoptr(GError) error = g_error_new_literal(
      WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, "navigation refused");
  webkit_uri_scheme_request_finish_error(request, error);
}

// The cookie store holds the user's sign-in sessions, so it is readable by the user alone: a new
// data folder is made private before the engine's network process creates anything in it, and
// the file is made (empty, which the engine takes as a new store) or narrowed to 0600
// beforehand. Failures leave the file for the engine to make; cookies then still persist.
void prepare_cookie_store(const std::string& data_dir, const std::string& file) {
  g_mkdir_with_parents(data_dir.c_str(), 0700);
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) {
    ::fchmod(fd, 0600);
    ::close(fd);
  }
}

// The cache holds what the pages loaded, from which the addresses the user visited can be read:
// the folder is the user's alone, as the data folder is. One left by an older version with wider
// rights is narrowed; anything but a folder of our own in its place is left to the engine.
void prepare_private_cache(const std::string& cache_dir) {
  g_mkdir_with_parents(cache_dir.c_str(), 0700);
  int fd = ::open(cache_dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && info.st_uid == ::geteuid() && (info.st_mode & 07777) != 0700) {
    ::fchmod(fd, 0700);
  }
  ::close(fd);
}

// The web-process extension lives in "web-process" beside the program, wherever the program was
// installed; nothing else is ever loaded into the engine.
const std::string& web_process_folder() {
  static const std::string folder = [] {
    g_autofree gchar* program = g_file_read_link("/proc/self/exe", nullptr);
    g_autofree gchar* dir = program ? g_path_get_dirname(program) : g_strdup("/nonexistent");
    return join(dir, "web-process");
  }();
  return folder;
}

Ref<WebKitWebContext> make_context(App& app, const std::string& data_dir,
                                   const std::string& cache_dir) {
  prepare_private_cache(cache_dir);
  // A persistent data folder: storage survives restarts, and the engine keeps console output (an
  // ephemeral manager drops it on this engine version).
  g_autoptr(WebKitWebsiteDataManager) manager = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  // The data folder alone keeps no cookies: without a store of their own they live only as long
  // as the network process, and every start would sign the user out. Session cookies still end
  // with the process, as in a browser.
  const std::string cookie_file = join(data_dir.c_str(), "cookies.sqlite");
  prepare_cookie_store(data_dir, cookie_file);
  webkit_cookie_manager_set_persistent_storage(
      webkit_website_data_manager_get_cookie_manager(manager), cookie_file.c_str(),
      WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  auto context =
      Ref<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(manager));
  webkit_web_context_set_web_extensions_directory(context, web_process_folder().c_str());
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_WEB_BROWSER);
  const std::string scheme(LOCAL_SCHEME);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve_local, &app, nullptr);
  // Local means a remote page can neither frame, fetch nor navigate to the shell's own pages.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_local(security, scheme.c_str());
  webkit_web_context_register_uri_scheme(context, web_process::KEPT_SCHEME, refuse_kept, nullptr,
                                         nullptr);
  webkit_security_manager_register_uri_scheme_as_local(security, web_process::KEPT_SCHEME);
  install_bridge(app, context);
  g_signal_connect(context, "initialize-notification-permissions",
                   G_CALLBACK(+[](WebKitWebContext* self, gpointer data) {
                     seed_notification_permissions(*static_cast<App*>(data), self);
                   }),
                   &app);
  watch_downloads(app, context);
  return context;
}

}  // namespace

Status init_web_context(App& app) {
  app.native->data_dir = join(g_get_user_data_dir(), app.config.identifier);
  app.native->cache_dir = join(g_get_user_cache_dir(), app.config.identifier);
  app.native->context = make_context(app, app.native->data_dir, app.native->cache_dir);
  if (!app.native->context) return fail("the web context could not be created");
  // The engine's network process looks the configured windows' host names up while its web
  // process is still starting, so the first request does not wait for them.
  for (const WindowEntry& entry : app.config.windows) {
    if (entry.url.kind != WindowUrl::Kind::External || !entry.url.external) continue;
    const std::string host = entry.url.external->hostname();
    if (!host.empty() && host.front() != '[') {
      webkit_web_context_prefetch_dns(app.native->context, host.c_str());
    }
  }
  return ok();
}

WebKitWebContext* context_for(App& app, const WindowEntry& entry) {
  if (!entry.proxy_url && !entry.data_directory) return app.native->context;
  // A window with its own proxy or data folder needs a context of its own: both belong to the
  // website data manager, which a context fixes at creation.
  const std::string data_dir = entry.data_directory ? *entry.data_directory : app.native->data_dir;
  const std::string key = data_dir + "\n" + entry.proxy_url.value_or("");
  const auto found = app.native->proxied_contexts.find(key);
  if (found != app.native->proxied_contexts.end()) return found->second;
  std::string suffix;
  if (entry.proxy_url) {
    g_autofree gchar* digest =
        g_compute_checksum_for_string(G_CHECKSUM_SHA256, entry.proxy_url->c_str(), -1);
    suffix = std::string("proxy-") + std::string(digest).substr(0, 16);
  }
  Ref<WebKitWebContext> context = make_context(
      app, suffix.empty() ? data_dir : join(data_dir.c_str(), suffix),
      suffix.empty() ? app.native->cache_dir : join(app.native->cache_dir.c_str(), suffix));
  if (entry.proxy_url) {
    g_autoptr(WebKitNetworkProxySettings) proxy =
        webkit_network_proxy_settings_new(entry.proxy_url->c_str(), nullptr);
    set_proxy(context, proxy);
  }
  return app.native->proxied_contexts.emplace(key, std::move(context)).first->second;
}

}  // namespace pellora::platform::gtk
