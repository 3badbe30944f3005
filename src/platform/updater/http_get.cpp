#include "platform/updater/http_get.h"

#include <cctype>
#include <limits>

#include "platform/updater/http_answer.h"
#include "platform/updater/printable.h"

namespace pellora::platform::updater {

bool is_success_status(long status) { return status >= 200 && status <= 299; }

bool is_redirect_status(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string deadline_text(const HttpOptions& options) {
  return "no complete answer within " + duration_text(options.deadline);
}

// Redirects are followed here, hop by hop, so a target that leaves https (unless insecure
// transport is allowed) is refused before anything is sent to it.
Result<HttpResponse> http_get(const std::string& address, const HttpOptions& options) {
  constexpr int MAX_REDIRECTS = 10;
  const auto deadline_at = std::chrono::steady_clock::now() + options.deadline;
  auto failed = [&](const std::string& detail) -> Result<HttpResponse> {
    return fail("the request to " + address + " failed: " + printable(detail, 300));
  };
  auto target = url::parse(address);
  if (!target) return failed("the address is not a valid URL");
  HttpResponse response;
  for (int redirects = 0;; ++redirects) {
    const std::string& scheme = target->scheme();
    if (scheme != "https" && !(scheme == "http" && options.allow_insecure_transport))
      return failed("the protocol \"" + scheme + "\" is not allowed" +
                    (redirects > 0 ? " for a redirect" : ""));
    auto hop = get_once(*target, options, deadline_at, response.body);
    if (!hop) return failed(hop.error());
    if (!is_redirect_status(hop->status) || hop->location.empty()) {
      response.status = hop->status;
      auto canonical = reason_phrase(hop->status);
      response.reason = canonical.empty() ? hop->reason : std::string(canonical);
      if (!is_success_status(response.status)) response.body.clear();
      return response;
    }
    if (redirects >= MAX_REDIRECTS) return failed("too many redirects");
    auto next = url::parse(hop->location, &*target);
    if (!next) return failed("invalid redirect address " + hop->location);
    target = std::move(next);
  }
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

std::optional<std::uint64_t> parse_decimal(std::string_view value) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r' ||
                            value.back() == '\n'))
    value.remove_suffix(1);
  if (value.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    if (n > (std::numeric_limits<std::uint64_t>::max() - 9) / 10)
      return std::numeric_limits<std::uint64_t>::max();
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return n;
}

std::string too_large_text(std::size_t limit) {
  return "the answer is larger than " + size_text(limit);
}

std::string duration_text(std::chrono::milliseconds d) {
  if (d.count() % 1000 == 0) {
    auto s = d.count() / 1000;
    return std::to_string(s) + (s == 1 ? " second" : " seconds");
  }
  return std::to_string(d.count()) + " milliseconds";
}

std::string size_text(std::uint64_t bytes) {
  constexpr std::uint64_t MIB = 1 << 20;
  if (bytes >= MIB && bytes % MIB == 0) return std::to_string(bytes / MIB) + " MiB";
  return std::to_string(bytes) + " bytes";
}

std::string_view reason_phrase(long status) {
  switch (status) {
    case 100:
      return "Continue";
    case 101:
      return "Switching Protocols";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 203:
      return "Non Authoritative Information";
    case 204:
      return "No Content";
    case 205:
      return "Reset Content";
    case 206:
      return "Partial Content";
    case 300:
      return "Multiple Choices";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 402:
      return "Payment Required";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 406:
      return "Not Acceptable";
    case 407:
      return "Proxy Authentication Required";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 411:
      return "Length Required";
    case 412:
      return "Precondition Failed";
    case 413:
      return "Payload Too Large";
    case 414:
      return "URI Too Long";
    case 415:
      return "Unsupported Media Type";
    case 416:
      return "Range Not Satisfiable";
    case 417:
      return "Expectation Failed";
    case 418:
      return "I'm a teapot";
    case 421:
      return "Misdirected Request";
    case 422:
      return "Unprocessable Entity";
    case 423:
      return "Locked";
    case 424:
      return "Failed Dependency";
    case 426:
      return "Upgrade Required";
    case 428:
      return "Precondition Required";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 451:
      return "Unavailable For Legal Reasons";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    case 505:
      return "HTTP Version Not Supported";
    case 506:
      return "Variant Also Negotiates";
    case 507:
      return "Insufficient Storage";
    case 508:
      return "Loop Detected";
    case 510:
      return "Not Extended";
    case 511:
      return "Network Authentication Required";
    default:
      return "";
  }
}

}  // namespace pellora::platform::updater
