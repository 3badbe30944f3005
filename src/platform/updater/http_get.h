#pragma once
// One HTTPS GET into one in-memory buffer, on the system's HTTP stack. Everything about the answer
// is bounded: its size, the time it may take and the rate below which it counts as stalled.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"

namespace pellora::platform::updater {

struct HttpOptions {
  std::string accept;                     // value of the Accept header
  bool allow_insecure_transport = false;  // admit http as well as https, also for redirects
  std::string ca_file;  // empty: the system's trust store; tests name their own authority
  std::chrono::seconds connect_timeout{30};
  // A transfer that moves less than one byte per second for this long is abandoned, so a stalled
  // server cannot hold an update pass for ever.
  std::chrono::seconds stall_timeout{60};
  // The most body bytes a success answer may have. A larger announced Content-Length is refused
  // before any body byte is read, and a body that grows past it is cut off: the buffer is never
  // larger than this, whatever the server claims or sends.
  std::size_t max_body_bytes = 1 << 20;
  // The whole exchange, redirects included, ends within this time, so a server that drips a few
  // bytes a second cannot keep a pass (and every later one) waiting.
  std::chrono::milliseconds deadline{std::chrono::seconds(60)};
};

struct HttpResponse {
  long status = 0;
  std::string reason;  // the status's reason phrase
  // The body of a 2xx answer; other answers' bodies are not kept.
  std::vector<std::uint8_t> body;
};

// Follows redirects (on https only, unless insecure transport is allowed). Fails with a message on
// transport errors, an answer over the size limit and a missed deadline, each as
// "the request to <address> failed: <what>"; any HTTP status is a successful result.
Result<HttpResponse> http_get(const std::string& address, const HttpOptions& options);

// Sets up, on the calling thread, what the system's HTTP stack shares with the rest of the
// process: on Linux GIO's TLS backend and proxy resolver and libsoup's types, whose set-up takes
// process-wide locks (the toolkit on the main thread takes them too). A thread that is then put at
// idle priority never holds one of them while the main thread waits. Nothing on Windows.
void prepare_http_client();

// The standard reason phrase of a status code, "" when the code has none.
std::string_view reason_phrase(long status);

// "1 MiB" for whole mebibytes, else "<n> bytes".
std::string size_text(std::uint64_t bytes);

}  // namespace pellora::platform::updater
