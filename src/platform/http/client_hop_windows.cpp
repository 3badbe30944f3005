#include "platform/http/client_hop.h"
#include "platform/http/winhttp_exchange.h"

namespace pellora::platform::http {

// WinHTTP undoes gzip and deflate itself where the system offers it, and the body limit then
// counts decoded bytes here, as the libsoup half does on Linux: the limit is on what the page
// gets.
Result<Response> one_hop(const Request& request, const std::atomic<bool>& cancelled,
                         const ClientOptions&, std::string& location) {
  // ClientOptions::ca_file is not read: WinHTTP verifies against the system's trust store, where
  // a test's own authority has to be added.
  winhttp::ExchangeOptions options;
  options.connect_timeout = std::chrono::milliseconds(request.connect_timeout_ms.value_or(30000));
  options.decompress = true;
  const std::string address = request.url.href();
  auto failed = [&](const std::string& why) -> Result<Response> {
    if (cancelled.load()) return fail("Request cancelled");
    return fail("error sending request: " + why);
  };

  winhttp::Exchange exchange;
  if (auto st = exchange.open(request.url, request.method, options); !st) return failed(st.error());
  for (const auto& [name, value] : request.headers)
    if (auto st = exchange.add_header(name, value); !st) return fail(st.error());
  exchange.stop_when([&cancelled] { return cancelled.load(); });
  if (auto st = exchange.send(request.body ? &*request.body : nullptr); !st)
    return failed(st.error());
  auto head = exchange.receive_head();
  if (!head) return failed(head.error());

  Response response;
  response.status = head->status;
  response.status_text = head->status_text;
  response.url = address;
  response.headers = std::move(head->headers);
  location = head->location;
  if (request.method == "HEAD") return response;
  char buffer[16384];
  for (;;) {
    auto n = exchange.read(buffer, sizeof buffer);
    if (!n) return failed(n.error());
    if (*n == 0) break;
    if (*n > MAX_RESPONSE_BYTES - response.body.size()) return fail(RESPONSE_TOO_LARGE);
    response.body.append(buffer, *n);
  }
  if (cancelled.load()) return fail("Request cancelled");
  return response;
}

}  // namespace pellora::platform::http
