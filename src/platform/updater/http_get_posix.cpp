// One GET of the updater's chain on libsoup 3, which the web engine maps into the process already.
#include <new>

#include "platform/http/soup_exchange.h"
#include "platform/updater/http_answer.h"
#include "platform/updater/printable.h"

namespace pellora::platform::updater {
namespace {

namespace soup = http::soup;

// A success's body into `body`, bounded by the limit; an error page is read up to the limit and
// dropped, an endless one cut off there, its status still counting.
Status read_answer(soup::Hop& hop, GCancellable* cancellable, long status, std::size_t limit,
                   std::vector<std::uint8_t>& body) {
  body.clear();
  if (!is_success_status(status)) {
    std::size_t discarded = 0;
    return soup::read_body(hop, cancellable, [&](std::string_view block) {
      discarded += block.size();
      return discarded <= limit;
    });
  }
  std::optional<std::uint64_t> announced;
  if (auto length = soup::response_header(hop.message.get(), "Content-Length")) {
    announced = parse_decimal(*length);
  }
  if (announced && *announced > limit) {
    return fail("the answer announces " + std::to_string(*announced) + " bytes, more than " +
                size_text(limit));
  }
  bool too_large = false;
  try {
    // One allocation of the announced size, so the buffer is never copied while it grows.
    if (announced) body.reserve(static_cast<std::size_t>(*announced));
    auto read = soup::read_body(hop, cancellable, [&](std::string_view block) {
      if (block.size() > limit - body.size()) {
        too_large = true;
        return false;
      }
      body.insert(body.end(), block.begin(), block.end());
      return true;
    });
    if (too_large) return fail(too_large_text(limit));
    return read;
  } catch (const std::bad_alloc&) {
    return fail("not enough memory for the answer");
  }
}

}  // namespace

void prepare_http_client() {
  soup::ThreadContext context;
  g_object_unref(soup_session_new());
  (void)g_proxy_resolver_get_default();
  (void)g_tls_backend_get_default();
}

Result<GetHop> get_once(const url::Url& target, const HttpOptions& options,
                        std::chrono::steady_clock::time_point deadline_at,
                        std::vector<std::uint8_t>& body) {
  soup::ThreadContext context;
  soup::SessionSettings settings;
  settings.ca_file = options.ca_file;
  settings.stall_timeout = options.stall_timeout;
  // Installers and feeds are taken as the server sends them.
  settings.decode_content = false;
  settings.user_agent = "pellora-updater";
  auto session = soup::open_session(settings);
  if (!session) return fail(session.error());
  soup::Watch::Limits limits;
  limits.deadline = deadline_at;
  limits.connect_timeout = options.connect_timeout;
  soup::Watch watch(limits);
  auto stopped_or = [&](const std::string& detail) {
    switch (watch.stop()) {
      case soup::Stop::deadline:
        return deadline_text(options);
      case soup::Stop::connect_timeout:
        return "no connection within " + duration_text(options.connect_timeout);
      default:
        return detail;
    }
  };

  auto hop =
      soup::send(session->get(), {"GET", target.href(), {{"Accept", options.accept}}, {}}, watch);
  if (!hop) return fail(stopped_or(hop.error()));
  SoupMessage* message = hop->message.get();
  GetHop answer{static_cast<long>(soup_message_get_status(message)),
                printable(soup::reason(message), 200),
                {}};
  if (auto location = soup::response_header(message, "Location");
      location && is_redirect_status(answer.status)) {
    answer.location = std::move(*location);
    return answer;
  }
  auto read = read_answer(*hop, watch.cancellable(), answer.status, options.max_body_bytes, body);
  if (!read) return fail(stopped_or(read.error()));
  return answer;
}

}  // namespace pellora::platform::updater
