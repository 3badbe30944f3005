#pragma once
// Reading and judging an answer of http_get, shared by its system-specific halves (libsoup on
// Linux, WinHTTP on Windows) so both refuse and word things alike.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/updater/http_get.h"
#include "url/url.h"

namespace pellora::platform::updater {

bool is_success_status(long status);
bool is_redirect_status(long status);

// ASCII only: `prefix` is lower case.
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix);

// Decimal digits with blanks around them (a Content-Length value, a status code); a number too
// large for 64 bits reads as the largest value, which no limit admits.
std::optional<std::uint64_t> parse_decimal(std::string_view value);

// "the answer is larger than <limit>"
std::string too_large_text(std::size_t limit);

// "2 seconds", "1 second", "1500 milliseconds"
std::string duration_text(std::chrono::milliseconds d);

// "no complete answer within <deadline>"
std::string deadline_text(const HttpOptions& options);

struct GetHop {
  long status = 0;
  std::string reason;    // as the status line has it, made printable
  std::string location;  // a redirect's target as the server wrote it, "" when none
};

// One GET of http_get's chain: the system's half. The body of a success answer goes to `body`
// (at most options.max_body_bytes, and a larger announced length is refused before the body is
// read); another answer's body is read up to that limit and dropped, an endless one cut off there;
// a redirect's is not read. Fails with the detail alone, once `deadline_at` has passed among
// others.
Result<GetHop> get_once(const url::Url& target, const HttpOptions& options,
                        std::chrono::steady_clock::time_point deadline_at,
                        std::vector<std::uint8_t>& body);

}  // namespace pellora::platform::updater
