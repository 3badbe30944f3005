#include "platform/core/bridge_transport.h"

#include "platform/bridge/call_message.h"
#include "platform/core/local_frames_only_script.h"
#include "platform/local_content.h"
#include "platform/script_text.h"

namespace pellora::platform::core {

Result<std::string> read_call_body(const BodyReader& read) {
  std::string body;
  char chunk[16384];
  for (;;) {
    Result<std::size_t> n = read(chunk, sizeof chunk);
    if (!n) return fail("the call could not be read: " + n.error());
    if (*n == 0) return body;
    body.append(chunk, *n);
    if (body.size() > bridge::MAX_CALL_BYTES) {
      return fail("the call is larger than " + std::to_string(bridge::MAX_CALL_BYTES >> 20) +
                  " MiB");
    }
  }
}

CallResponse call_response(bridge::Answer answer, std::string_view origin) {
  CallResponse response;
  if (answer.refused) {
    response.refused = true;
    response.status = 403;
    response.reason = "Forbidden";
    response.content_type = "text/plain; charset=utf-8";
    response.headers = {{"Content-Type", response.content_type}, {"Cache-Control", "no-store"}};
    response.body = std::move(answer.body);
    return response;
  }
  response.status = answer.status;
  response.reason = std::move(answer.reason);
  response.content_type = std::move(answer.content_type);
  response.headers = {{"Access-Control-Allow-Origin", std::string(origin)},
                      {"Access-Control-Allow-Methods", "POST"},
                      {"Access-Control-Allow-Headers", "Content-Type"},
                      {"Content-Type", response.content_type},
                      {"Cache-Control", "no-store"},
                      {"Vary", "Origin"}};
  response.body = std::move(answer.body);
  return response;
}

bool bridge_script_in_every_frame(const acl::PermissionTable& permissions) {
  return bridge::admits_remote_callers(permissions);
}

std::string bridge_script_for_every_frame(const acl::PermissionTable& permissions) {
  const std::string script(bridge::page_script());
  if (bridge_script_in_every_frame(permissions)) return script;
  return fill_script_template(LOCAL_FRAMES_ONLY_JS,
                              {{"LOCAL_PROTOCOL", script_string(std::string(LOCAL_SCHEME) + ":")},
                               {"LOCAL_HOST", script_string(LOCAL_HOST)},
                               {"BRIDGE_SCRIPT", script}});
}

}  // namespace pellora::platform::core
