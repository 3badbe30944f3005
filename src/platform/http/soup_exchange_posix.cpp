#include "platform/http/soup_exchange.h"

#include <algorithm>
#include <array>

namespace pellora::platform::http::soup {
namespace {

std::string message_of(const GError* error) {
  return error != nullptr && error->message != nullptr ? error->message : "unknown error";
}

void on_wrote_headers(SoupMessage*, gpointer watch) { static_cast<Watch*>(watch)->connected(); }

}  // namespace

ThreadContext::ThreadContext() : context_(g_main_context_new()) {
  g_main_context_push_thread_default(context_);
}

ThreadContext::~ThreadContext() {
  g_main_context_pop_thread_default(context_);
  g_main_context_unref(context_);
}

Result<UniqueObject<SoupSession>> open_session(const SessionSettings& settings) {
  UniqueObject<GTlsDatabase> anchors;
  if (!settings.ca_file.empty()) {
    g_autoptr(GError) error = nullptr;
    anchors.reset(g_tls_file_database_new(settings.ca_file.c_str(), &error));
    if (!anchors) return fail("the trust anchors could not be read: " + message_of(error));
  }
  auto timeout = static_cast<guint>(settings.stall_timeout.count());
  // Without a database of its own the session asks GIO's TLS backend, which reads the system's
  // store once and keeps it; TLS sessions are resumed from the backend's process-wide cache.
  UniqueObject<SoupSession> session(
      anchors ? soup_session_new_with_options("timeout", timeout, "tls-database", anchors.get(),
                                              nullptr)
              : soup_session_new_with_options("timeout", timeout, nullptr));
  if (!session) return fail("the HTTP client could not be started");
  if (!settings.user_agent.empty())
    soup_session_set_user_agent(session.get(), settings.user_agent.c_str());
  if (!settings.decode_content)
    soup_session_remove_feature_by_type(session.get(), SOUP_TYPE_CONTENT_DECODER);
  else if (!soup_session_has_feature(session.get(), SOUP_TYPE_CONTENT_DECODER))
    soup_session_add_feature_by_type(session.get(), SOUP_TYPE_CONTENT_DECODER);
  return session;
}

Watch::Watch(Limits limits) : limits_(limits), cancellable_(g_cancellable_new()) {
  start_hop();
  thread_ = std::thread([this] { run(); });
}

Watch::~Watch() {
  {
    std::lock_guard lock(mutex_);
    done_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void Watch::start_hop() {
  {
    std::lock_guard lock(mutex_);
    connect_by_ = std::chrono::steady_clock::now() + limits_.connect_timeout;
  }
  wake_.notify_one();
}

void Watch::connected() {
  std::lock_guard lock(mutex_);
  connect_by_.reset();
}

// A caller's flag cannot wake a thread, so while there is one it is looked at every 20 ms; the
// limits are met to within that as well.
void Watch::run() {
  std::unique_lock lock(mutex_);
  while (!done_) {
    auto now = std::chrono::steady_clock::now();
    Stop stop = Stop::none;
    if (limits_.cancelled != nullptr && limits_.cancelled->load())
      stop = Stop::cancelled;
    else if (limits_.deadline && now >= *limits_.deadline)
      stop = Stop::deadline;
    else if (connect_by_ && now >= *connect_by_)
      stop = Stop::connect_timeout;
    if (stop != Stop::none) {
      stop_ = stop;
      g_cancellable_cancel(cancellable_.get());
      return;
    }
    auto wake_at = now + std::chrono::hours(1);
    if (limits_.cancelled != nullptr) wake_at = now + std::chrono::milliseconds(20);
    if (limits_.deadline) wake_at = std::min(wake_at, *limits_.deadline);
    if (connect_by_) wake_at = std::min(wake_at, *connect_by_);
    wake_.wait_until(lock, wake_at);
  }
}

Result<Hop> send(SoupSession* session, const OutgoingRequest& request, Watch& watch) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GUri) uri =
      g_uri_parse(request.address.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), &error);
  if (uri == nullptr) return fail("invalid address: " + message_of(error));
  UniqueObject<SoupMessage> message(soup_message_new_from_uri(request.method.c_str(), uri));
  if (!message) return fail("unsupported address: " + request.address);
  // The metrics count the body's bytes as they came, so a body cut short is noticed.
  soup_message_add_flags(
      message.get(),
      static_cast<SoupMessageFlags>(SOUP_MESSAGE_NO_REDIRECT | SOUP_MESSAGE_COLLECT_METRICS));
  SoupMessageHeaders* headers = soup_message_get_request_headers(message.get());
  for (const auto& [name, value] : request.headers) {
    // libsoup counts the body itself.
    if (g_ascii_strcasecmp(name.c_str(), "Content-Length") == 0) continue;
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  if (request.body) {
    g_autoptr(GBytes) bytes = g_bytes_new(request.body->data(), request.body->size());
    soup_message_set_request_body_from_bytes(message.get(), nullptr, bytes);
  }
  watch.start_hop();
  g_signal_connect(message.get(), "wrote-headers", G_CALLBACK(on_wrote_headers), &watch);
  UniqueObject<GInputStream> body(
      soup_session_send(session, message.get(), watch.cancellable(), &error));
  g_signal_handlers_disconnect_by_data(message.get(), &watch);
  if (!body) return fail(message_of(error));
  watch.connected();
  return Hop{std::move(message), std::move(body)};
}

Status read_body(Hop& hop, GCancellable* cancellable,
                 const std::function<bool(std::string_view)>& take) {
  std::array<char, 64 * 1024> block;
  for (;;) {
    g_autoptr(GError) error = nullptr;
    gssize n = g_input_stream_read(hop.body.get(), block.data(), block.size(), cancellable, &error);
    if (n < 0) return fail(message_of(error));
    if (n == 0) break;
    if (!take(std::string_view(block.data(), static_cast<std::size_t>(n)))) return ok();
  }
  // A connection closed before the announced length ends the body as if it were complete.
  SoupMessage* message = hop.message.get();
  SoupMessageHeaders* headers = soup_message_get_response_headers(message);
  SoupMessageMetrics* metrics = soup_message_get_metrics(message);
  if (metrics != nullptr &&
      soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH) {
    auto announced = static_cast<guint64>(soup_message_headers_get_content_length(headers));
    auto received = soup_message_metrics_get_response_body_size(metrics);
    if (received < announced) {
      return fail("the connection closed after " + std::to_string(received) + " of the " +
                  std::to_string(announced) + " bytes announced");
    }
  }
  // The body is all in; a failure to close the stream changes nothing for the caller.
  g_input_stream_close(hop.body.get(), cancellable, nullptr);
  return ok();
}

std::string reason(SoupMessage* message) {
  const char* phrase = soup_message_get_reason_phrase(message);
  return phrase != nullptr ? phrase : "";
}

std::optional<std::string> response_header(SoupMessage* message, const char* name) {
  const char* value =
      soup_message_headers_get_one(soup_message_get_response_headers(message), name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace pellora::platform::http::soup
