#pragma once
// The HTTP facility for web content: a page describes a request (fetch), sends it (fetch_send),
// reads the body (fetch_read_body) and may cancel either stage. The address and every redirect
// target must lie inside the call's scope. Network traffic runs on worker threads; every answer is
// posted back to the event loop. Requests and bodies belong to the web view that made them.
#include <functional>
#include <memory>

#include "platform/bridge/dispatch.h"
#include "platform/http/client.h"

namespace pellora::platform::http {

struct FacilityState;

// `post_task` runs a finished request's answer on the application's event loop (post_task of
// app.h, handed over by the backend).
bridge::FacilityCommands http_facility(
    std::function<bool(App&, std::function<void(App&)>)> post_task, ClientOptions options = {});

}  // namespace pellora::platform::http
