#include <string>

#include "platform/http/winhttp_exchange.h"
#include "platform/updater/http_answer.h"
#include "platform/updater/http_get.h"
#include "platform/updater/printable.h"
#include "url/url.h"

namespace pellora::platform::updater {

void prepare_http_client() {}

Result<GetHop> get_once(const url::Url& target, const HttpOptions& options,
                        std::chrono::steady_clock::time_point deadline_at,
                        std::vector<std::uint8_t>& body) {
  http::winhttp::ExchangeOptions exchange_options;
  exchange_options.connect_timeout = options.connect_timeout;
  exchange_options.stall_timeout = options.stall_timeout;
  exchange_options.user_agent = L"pellora-updater";
  http::winhttp::Exchange exchange;
  if (auto st = exchange.open(target, "GET", exchange_options); !st) return fail(st.error());
  if (auto st = exchange.add_header("Accept", options.accept); !st) return fail(st.error());
  exchange.stop_when([deadline_at] { return std::chrono::steady_clock::now() >= deadline_at; });
  auto stopped_or = [&](const std::string& error) -> std::string {
    return exchange.stopped() ? deadline_text(options) : error;
  };
  if (auto st = exchange.send(nullptr); !st) return fail(stopped_or(st.error()));
  auto head = exchange.receive_head();
  if (!head) return fail(stopped_or(head.error()));

  GetHop hop{head->status, printable(head->status_text, 200), head->location};
  if (is_redirect_status(hop.status) && !hop.location.empty()) return hop;
  const std::size_t limit = options.max_body_bytes;
  const bool keep = is_success_status(hop.status);
  if (keep && head->content_length && *head->content_length > limit) {
    return fail("the answer announces " + std::to_string(*head->content_length) +
                " bytes, more than " + size_text(limit));
  }
  body.clear();
  // One allocation of the announced size, so the buffer is never copied while it grows; the
  // announced size was checked against the limit above.
  if (keep && head->content_length) body.reserve(static_cast<std::size_t>(*head->content_length));
  std::size_t discarded = 0;
  char buffer[65536];
  for (;;) {
    auto n = exchange.read(buffer, sizeof buffer);
    if (!n) return fail(stopped_or(n.error()));
    if (*n == 0) break;
    if (!keep) {
      discarded += *n;
      if (discarded > limit) break;  // the status still counts
      continue;
    }
    if (*n > limit - body.size()) {
      return fail(too_large_text(limit));
    }
    body.insert(body.end(), buffer, buffer + *n);
  }
  return hop;
}

}  // namespace pellora::platform::updater
