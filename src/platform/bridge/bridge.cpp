#include "platform/bridge/bridge.h"

#include <utility>

#include "platform/bridge/bridge_script.h"
#include "platform/bridge/call_message.h"
#include "platform/bridge/caller.h"
#include "platform/bridge/event_delivery_script.h"
#include "platform/script_text.h"
#include "platform/updater/printable.h"

namespace pellora::platform::bridge {
namespace {

Answer refusal(std::string why) { return Answer{true, 0, "", "", std::move(why)}; }

std::string_view kind_word(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::NotFound:
      return "not found";
    case ErrorKind::NotAllowed:
      return "not allowed";
    case ErrorKind::Unsupported:
      return "unsupported";
    case ErrorKind::InvalidArgument:
      return "invalid argument";
    case ErrorKind::Platform:
      break;
  }
  return "failed";
}

// The one place an error becomes what the page receives. The page's call rejects with the text on
// any status that is not OK, and pages tell failures apart by their texts alone, so every kind
// answers 400. The kind goes to the debug log, where a developer tells a call the permission
// table refused from one that is malformed or that this platform cannot answer.
Answer error_answer(const Error& error) {
  // The text may quote the page's command name; the line carries no raw byte of it.
  debug_log("bridge call " + std::string(kind_word(error.kind)) + ": " +
            updater::printable(error.text, 512));
  return Answer{false, 400, "Bad Request", "text/plain; charset=utf-8", error.text};
}

Answer answer_for(Result<nlohmann::json> result) {
  if (!result) return error_answer(result.failure());
  if (result->is_binary()) {
    const auto& bytes = result->get_binary();
    return Answer{false, 200, "OK", "application/octet-stream",
                  std::string(bytes.begin(), bytes.end())};
  }
  return Answer{false, 200, "OK", "application/json",
                result->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

}  // namespace

std::unique_ptr<Bridge> make_bridge(const AppBuilder& registered,
                                    const acl::PermissionTable& permissions,
                                    std::map<std::string, FacilityCommands, std::less<>> facilities,
                                    BackendParts backend) {
  auto bridge = std::make_unique<Bridge>();
  bridge->run_in_webview = std::move(backend.run_in_webview);
  Dispatcher& d = bridge->dispatcher;
  d.table = &permissions;
  d.own_commands = registered.commands;
  d.facilities = std::move(facilities);
  // The bridge lives as long as the application that owns it and its facilities.
  d.facilities["event"] =
      event_facility(bridge->hub, [owner = bridge.get()](App& app, const std::string& event,
                                                         std::optional<std::string> label,
                                                         const nlohmann::json& payload) {
        deliver_event(app, *owner, event, std::move(label), payload);
      });
  d.facilities["window"] = std::move(backend.window_commands);
  d.facilities["webview"] = std::move(backend.webview_commands);
  if (auto labels = std::move(backend.window_labels)) {
    d.facilities["window"]["get_all_windows"] =
        answer_now([labels](App& app, const FacilityCall&) -> Result<nlohmann::json> {
          return nlohmann::json(labels(app));
        });
    d.facilities["webview"]["get_all_webviews"] =
        answer_now([labels](App& app, const FacilityCall&) -> Result<nlohmann::json> {
          nlohmann::json list = nlohmann::json::array();
          for (const std::string& label : labels(app)) {
            list.push_back({{"label", label}, {"windowLabel", label}});
          }
          return list;
        });
  }
  d.unsupported = std::move(backend.unsupported);
  return bridge;
}

bool admits_remote_callers(const acl::PermissionTable& table) {
  for (const auto& [command, grants] : table.allowed) {
    for (const acl::Grant& grant : grants) {
      if (grant.context.kind == acl::Context::Kind::Remote) return true;
    }
  }
  return false;
}

std::string_view page_script() { return BRIDGE_JS; }

void receive(App& app, Bridge& bridge, Arrival arrival, std::function<void(Answer)> respond) {
  // No Origin: not a fetch() from a page (an image, a frame navigation, a link). "null": a
  // sandboxed or opaque frame that may not call at all.
  if (!arrival.origin || arrival.origin->empty() || *arrival.origin == "null") {
    return respond(refusal("the bridge answers only calls from a page with an origin"));
  }
  if (arrival.method == "OPTIONS")
    return respond(Answer{false, 204, "No Content", "text/plain", ""});
  if (arrival.method != "POST") return respond(refusal("the bridge answers only POST calls"));
  if (!arrival.window || !arrival.webview) {
    return respond(refusal("the call comes from no window of this application"));
  }
  auto caller =
      caller_origin(*arrival.origin, arrival.shown_address.empty()
                                         ? std::nullopt
                                         : std::optional<std::string_view>(arrival.shown_address));
  if (!caller) return respond(refusal(caller.error()));
  // The command travels in the address, so a caller the table cannot admit is refused before a
  // byte of its body is read: remote content never reaches the parser.
  auto command = command_from_path(arrival.path);
  if (!command) return respond(error_answer(command.failure()));
  acl::CallSite site{std::move(*caller), *arrival.window, *arrival.webview};
  if (auto admitted = acl::admit(*bridge.dispatcher.table, *command, site); !admitted) {
    return respond(error_answer(admitted.failure()));
  }
  auto body = arrival.read_body();
  if (!body) return respond(error_answer(body.failure()));
  auto message = read_call_message(*body, *command);
  if (!message) return respond(error_answer(message.failure()));
  Call call{std::move(message->command), std::move(message->args), std::move(site)};
  dispatch(app, bridge.dispatcher, std::move(call),
           [respond = std::move(respond)](Result<nlohmann::json> result) {
             respond(answer_for(std::move(result)));
           });
}

void deliver_event(App& app, Bridge& bridge, const std::string& event,
                   std::optional<std::string> label, const nlohmann::json& payload) {
  const auto dump = [](const nlohmann::json& j) {
    return j.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
  };
  for (const auto& listener : bridge.hub->targets(event, label)) {
    // The document that registered the listener may have been replaced by the time the script
    // runs; the origin check in the page keeps the payload out of any other document.
    const nlohmann::json message = {
        {"handler", listener.handler}, {"event", event}, {"id", listener.id}, {"payload", payload}};
    const std::string script =
        fill_script_template(EVENT_DELIVERY_JS, {{"ORIGIN", script_string(listener.origin)},
                                                 {"INVOKE", std::string(INVOKE_EXPRESSION)},
                                                 {"MESSAGE", dump(message)}});
    if (bridge.run_in_webview) bridge.run_in_webview(app, listener.webview, script);
  }
}

}  // namespace pellora::platform::bridge
