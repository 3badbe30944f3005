#pragma once
// One request and its answer, without following a redirect: the system-specific half of the web
// content client (libsoup on Linux, WinHTTP on Windows). perform() judges and follows redirects.
#include <atomic>
#include <string>

#include "platform/http/client.h"

namespace pellora::platform::http {

// Sends `request` once. The answer's body is decoded (gzip, deflate, brotli where the system
// offers it) and at most MAX_RESPONSE_BYTES (else RESPONSE_TOO_LARGE); a redirect answer's target
// goes to `location` as the server wrote it ("" when none). Fails with "Request cancelled" once
// `cancelled` is set, and with "error sending request: <why>" on a transport failure.
Result<Response> one_hop(const Request& request, const std::atomic<bool>& cancelled,
                         const ClientOptions& options, std::string& location);

}  // namespace pellora::platform::http
