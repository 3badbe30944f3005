#pragma once
// The script bridge's transport as every backend carries it: how much of a call's body is read,
// what the answer carries back and which frames get the page script. A backend only reads bytes
// from its engine's request and writes the response.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "platform/acl/permission_table.h"
#include "platform/bridge/bridge.h"

namespace pellora::platform::core {

// Puts up to `size` bytes of the body at `into` and answers how many (0 at its end), or why the
// body could not be read.
using BodyReader = std::function<Result<std::size_t>(char* into, std::size_t size)>;
// A call's body, read in chunks; a body longer than bridge::MAX_CALL_BYTES fails as soon as the
// limit is passed, so a page cannot make the program hold more.
Result<std::string> read_call_body(const BodyReader& read);

// What the transport sends for an answer of the bridge.
struct CallResponse {
  // The request itself fails: a toolkit that can fail a request does so with `body` as the
  // reason; one that cannot sends the status below, which carries no permission for the caller's
  // origin, so the page's fetch() fails as a request that never got an answer would.
  bool refused = false;
  unsigned status = 200;
  std::string reason;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;  // Content-Type among them
  std::string body;
};
// The answer is for the frame that asked and nobody else: it allows the caller's origin alone, is
// never cached, and varies with the origin.
CallResponse call_response(bridge::Answer answer, std::string_view origin);

// Whether the bridge's page script goes into every frame: only when the permission table admits
// remote callers. Otherwise only local content may call, and a remote page never even sees the
// entry point: it goes into the frames of local_frames_pattern() alone.
bool bridge_script_in_every_frame(const acl::PermissionTable& permissions);
// The bridge's page script for a toolkit that runs it in every frame: when only local frames may
// have it, it checks the frame's own address first.
std::string bridge_script_for_every_frame(const acl::PermissionTable& permissions);

}  // namespace pellora::platform::core
