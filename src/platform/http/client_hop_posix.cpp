// One hop of the web content client on libsoup 3, which the web engine maps into the process
// already, so HTTP costs the program's start nothing.
#include <chrono>

#include "platform/http/client_hop.h"
#include "platform/http/soup_exchange.h"

namespace pellora::platform::http {
namespace {

Headers response_headers(SoupMessage* message) {
  Headers headers;
  soup_message_headers_foreach(
      soup_message_get_response_headers(message),
      [](const char* name, const char* value, gpointer out) {
        static_cast<Headers*>(out)->emplace_back(name, value);
      },
      &headers);
  return headers;
}

std::string failure_text(soup::Stop stop, const std::string& detail) {
  switch (stop) {
    case soup::Stop::cancelled:
      return "Request cancelled";
    case soup::Stop::connect_timeout:
      return "error sending request: no connection within the connect time-out";
    case soup::Stop::deadline:
    case soup::Stop::none:
      break;
  }
  return "error sending request: " + detail;
}

}  // namespace

Result<Response> one_hop(const Request& request, const std::atomic<bool>& cancelled,
                         const ClientOptions& options, std::string& location) {
  location.clear();
  const std::string& scheme = request.url.scheme();
  if (scheme != "https" && scheme != "http") {
    return fail("error sending request: unsupported protocol " + scheme);
  }
  soup::ThreadContext context;
  soup::SessionSettings settings;
  settings.ca_file = options.ca_file;
  auto session = soup::open_session(settings);
  if (!session) return fail("error sending request: " + session.error());
  soup::Watch::Limits limits;
  limits.cancelled = &cancelled;
  limits.connect_timeout = std::chrono::milliseconds(request.connect_timeout_ms.value_or(30000L));
  soup::Watch watch(limits);

  std::string address = request.url.href();
  auto hop =
      soup::send(session->get(), {request.method, address, request.headers, request.body}, watch);
  if (!hop) return fail(failure_text(watch.stop(), hop.error()));
  // Counts decoded bytes: libsoup undoes gzip, deflate or brotli before the body is read, so a
  // Content-Length (of the coded body) says nothing here and nothing is reserved from it.
  Response response;
  bool too_large = false;
  auto read = soup::read_body(*hop, watch.cancellable(), [&](std::string_view block) {
    if (block.size() > MAX_RESPONSE_BYTES - response.body.size()) {
      too_large = true;
      return false;
    }
    response.body.append(block);
    return true;
  });
  if (cancelled.load()) return fail("Request cancelled");
  if (too_large) return fail(RESPONSE_TOO_LARGE);
  if (!read) return fail(failure_text(watch.stop(), read.error()));

  SoupMessage* message = hop->message.get();
  response.status = static_cast<long>(soup_message_get_status(message));
  response.status_text = soup::reason(message);
  response.url = std::move(address);
  response.headers = response_headers(message);
  if (auto target = soup::response_header(message, "Location")) location = std::move(*target);
  return response;
}

}  // namespace pellora::platform::http
