#include "platform/http/facility.h"

#include <atomic>
#include <cctype>
#include <cstdint>
#include <map>

#include "platform/acl/scope.h"
#include "platform/http/worker_pool.h"

namespace pellora::platform::http {

// Touched on the event-loop thread only; workers get copies and a shared cancellation flag.
struct FacilityState {
  struct Pending {
    std::string owner;  // web view label
    Request request;
    acl::ResolvedScope scope;
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
    bool sent = false;
  };
  struct Body {
    std::string owner;
    std::string bytes;
  };
  ClientOptions options;
  // Set once before any worker starts, then only read (a worker posts each answer with it).
  std::function<bool(App&, std::function<void(App&)>)> post_task;
  // Transfers block their thread; a handful run at once and a bounded number wait, so a page
  // cannot make the program start threads without end. The workers are never joined: the exit
  // ends the process while one may still be inside a transfer.
  WorkerPool workers{4, 64};
  std::uint64_t next_id = 1;
  std::map<std::uint64_t, Pending> requests;
  std::map<std::uint64_t, Body> bodies;
};

namespace {

std::string invalid_rid(std::uint64_t rid) {
  return "resource id " + std::to_string(rid) + " is invalid";
}

Result<std::uint64_t> rid_arg(const nlohmann::json& args) {
  auto it = args.is_object() ? args.find("rid") : args.end();
  if (it == args.end() || !it->is_number_integer() || it->get<std::int64_t>() < 0) {
    return fail("argument rid must be an id");
  }
  return it->get<std::uint64_t>();
}

// A body given as text, as a list of byte values, or as raw bytes.
Result<std::optional<std::string>> body_arg(const nlohmann::json& config) {
  auto it = config.find("data");
  if (it == config.end() || it->is_null()) return std::optional<std::string>();
  if (it->is_string()) return std::optional<std::string>(it->get<std::string>());
  if (it->is_binary()) {
    const auto& bin = it->get_binary();
    return std::optional<std::string>(std::string(bin.begin(), bin.end()));
  }
  if (it->is_array()) {
    std::string bytes;
    for (const auto& v : *it) {
      if (!v.is_number_unsigned() || v.get<std::uint64_t>() > 255) {
        return fail("request data must be bytes");
      }
      bytes.push_back(static_cast<char>(v.get<std::uint8_t>()));
    }
    return std::optional<std::string>(std::move(bytes));
  }
  return fail("request data must be text or bytes");
}

bool token(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c <= 32 || c >= 127 ||
        std::string_view("()<>@,;:\\\"/[]?={}").find(c) != std::string_view::npos) {
      return false;
    }
  }
  return true;
}

Result<Request> request_from(const nlohmann::json& args, const acl::ResolvedScope& scope) {
  auto cfg_it = args.is_object() ? args.find("clientConfig") : args.end();
  if (cfg_it == args.end() || !cfg_it->is_object()) return fail("missing argument clientConfig");
  const auto& cfg = *cfg_it;
  auto url_text = bridge::string_arg(cfg, "url");
  if (!url_text) return url_text.failure();
  auto parsed = url::parse(*url_text);
  if (!parsed) return fail(SCOPE_REFUSAL + *url_text, ErrorKind::NotAllowed);
  if (!acl::scope_admits(scope, *parsed)) {
    return fail(SCOPE_REFUSAL + parsed->href(), ErrorKind::NotAllowed);
  }
  if (parsed->scheme() != "https" && parsed->scheme() != "http") {
    return fail("scheme " + parsed->scheme() + " not supported");
  }
  Request request;
  request.url = std::move(*parsed);
  if (auto m = cfg.find("method"); m != cfg.end() && m->is_string()) {
    request.method = m->get<std::string>();
    if (!token(request.method)) return fail("invalid HTTP method");
    // As fetch() does, only the well-known methods are normalised to upper case.
    std::string upper = request.method;
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const char* known : {"DELETE", "GET", "HEAD", "OPTIONS", "POST", "PUT", "PATCH"}) {
      if (upper == known) request.method = upper;
    }
  }
  if (auto h = cfg.find("headers"); h != cfg.end() && h->is_array()) {
    for (const auto& pair : *h) {
      if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
        return fail("headers must be pairs of name and value");
      }
      std::string name = pair[0], value = pair[1];
      if (!token(name) || value.find_first_of("\r\n") != std::string::npos) {
        return fail("invalid header " + name);
      }
      request.headers.emplace_back(std::move(name), std::move(value));
    }
  }
  auto body = body_arg(cfg);
  if (!body) return body.failure();
  request.body = std::move(*body);
  if (auto t = cfg.find("connectTimeout"); t != cfg.end() && t->is_number_unsigned()) {
    request.connect_timeout_ms = t->get<long>();
  }
  if (auto r = cfg.find("maxRedirections"); r != cfg.end() && r->is_number_unsigned()) {
    request.max_redirections = r->get<unsigned>();
  }
  return request;
}

nlohmann::json headers_json(const Headers& headers) {
  auto out = nlohmann::json::array();
  for (const auto& [name, value] : headers) out.push_back({name, value});
  return out;
}

}  // namespace

bridge::FacilityCommands http_facility(
    std::function<bool(App&, std::function<void(App&)>)> post_task, ClientOptions options) {
  auto state = std::make_shared<FacilityState>();
  state->options = std::move(options);
  state->post_task = std::move(post_task);
  // The commands after fetch name the request or body they act on by its number.
  using RidCommand =
      std::function<void(App&, bridge::FacilityCall, std::uint64_t rid, bridge::Reply)>;
  const auto with_rid = [](RidCommand command) -> bridge::FacilityHandler {
    return
        [command = std::move(command)](App& app, bridge::FacilityCall call, bridge::Reply reply) {
          auto rid = rid_arg(call.args);
          if (!rid) return reply(rid.failure());
          command(app, std::move(call), *rid, std::move(reply));
        };
  };
  bridge::FacilityCommands commands;
  commands["fetch"] = [state](App&, bridge::FacilityCall call, bridge::Reply reply) {
    auto request = request_from(call.args, call.scope);
    if (!request) return reply(request.failure());
    std::uint64_t rid = state->next_id++;
    state->requests[rid] =
        FacilityState::Pending{call.caller.webview, std::move(*request), std::move(call.scope)};
    reply(nlohmann::json(rid));
  };
  commands["fetch_send"] =
      with_rid([state](App& app, bridge::FacilityCall call, std::uint64_t id, bridge::Reply reply) {
        const std::string& owner = call.caller.webview;
        auto it = state->requests.find(id);
        if (it == state->requests.end() || it->second.owner != owner || it->second.sent) {
          return reply(fail(invalid_rid(id)));
        }
        it->second.sent = true;
        Request request = it->second.request;
        acl::ResolvedScope scope = it->second.scope;
        auto cancelled = it->second.cancelled;
        ClientOptions opts = state->options;
        auto transfer = [&app, state, request = std::move(request), scope = std::move(scope),
                         cancelled, opts, id, owner, reply]() mutable {
          auto check = [&scope](const url::Url& u) { return acl::scope_admits(scope, u); };
          auto result = perform(std::move(request), check, *cancelled, opts);
          auto shared = std::make_shared<Result<Response>>(std::move(result));
          state->post_task(app, [state, shared, id, owner, reply = std::move(reply)](App&) {
            state->requests.erase(id);
            if (!shared->ok()) return reply(fail(shared->error()));
            Response& response = shared->value();
            std::uint64_t body_id = state->next_id++;
            state->bodies[body_id] = FacilityState::Body{owner, std::move(response.body)};
            reply(nlohmann::json{{"status", response.status},
                                 {"statusText", response.status_text},
                                 {"url", response.url},
                                 {"headers", headers_json(response.headers)},
                                 {"rid", body_id}});
          });
        };
        if (!state->workers.submit(std::move(transfer))) {
          it->second.sent = false;
          reply(fail("too many HTTP requests are waiting; try again later"));
        }
      });
  commands["fetch_cancel"] =
      with_rid([state](App&, bridge::FacilityCall call, std::uint64_t id, bridge::Reply reply) {
        auto it = state->requests.find(id);
        if (it == state->requests.end() || it->second.owner != call.caller.webview) {
          return reply(fail(invalid_rid(id)));
        }
        it->second.cancelled->store(true);
        // A request that was never sent is simply dropped; a running one answers its own
        // fetch_send with "Request cancelled" and is dropped then.
        if (!it->second.sent) state->requests.erase(it);
        reply(nlohmann::json());
      });
  commands["fetch_read_body"] =
      with_rid([state](App&, bridge::FacilityCall call, std::uint64_t id, bridge::Reply reply) {
        auto it = state->bodies.find(id);
        if (it == state->bodies.end() || it->second.owner != call.caller.webview) {
          return reply(fail(invalid_rid(id)));
        }
        std::string bytes = std::move(it->second.bytes);
        state->bodies.erase(it);
        reply(nlohmann::json::binary(std::vector<std::uint8_t>(bytes.begin(), bytes.end())));
      });
  commands["fetch_cancel_body"] =
      with_rid([state](App&, bridge::FacilityCall call, std::uint64_t id, bridge::Reply reply) {
        auto it = state->bodies.find(id);
        if (it == state->bodies.end() || it->second.owner != call.caller.webview) {
          return reply(fail(invalid_rid(id)));
        }
        state->bodies.erase(it);
        reply(nlohmann::json());
      });
  return commands;
}

}  // namespace pellora::platform::http
