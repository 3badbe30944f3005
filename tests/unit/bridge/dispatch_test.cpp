#include "platform/bridge/dispatch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "memory_platform.h"
#include "platform/bridge/core_commands.h"
#include "platform/bridge/event_hub.h"
#include "platform/bridge/path_ops.h"
#include "platform/http/facility.h"
#include "shell/context.h"

namespace pellora::platform::bridge {
namespace {

using nlohmann::json;

acl::CallSite caller(const char* page, const char* window = "main") {
  return acl::CallSite{acl::origin_of(*url::parse(page)), window, window};
}
const char* const LOCAL = "pellora://localhost/index.html";
const char* const REMOTE = "https://app.pellora.com/";

struct Sent {
  std::string event;
  std::optional<std::string> label;
  json payload;
};

class Dispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    ShellConfig cfg;
    cfg.identifier = "com.pellora.desktop";
    cfg.display_name = "Pellora";
    app_ = &memory::make_app(cfg);
    app_->version = "1.0.1";
    table_ = shell::build_permission_table();
    dispatcher_.table = &table_;
    dispatcher_.own_commands = {{"qel_update_status", [](App&, const json&) -> Result<json> {
                                   return json{{"state", "none"}, {"version", nullptr}};
                                 }}};
    dispatcher_.facilities["app"] = app_facility(app_functions());
    dispatcher_.facilities["path"] = path_facility(app_functions());
    dispatcher_.facilities["opener"] = opener_facility(app_functions());
    dispatcher_.facilities["http"] = http::http_facility(app_functions().post_task);
    dispatcher_.unsupported = {"plugin:tray|*", "plugin:app|bundle_type"};
    dispatcher_.facilities["event"] =
        event_facility(hub_, [this](App&, const std::string& event,
                                    std::optional<std::string> label, const json& payload) {
          sent_.push_back(Sent{event, std::move(label), payload});
        });
  }

  // Every call here answers synchronously; the answer is returned.
  Result<json> call(const std::string& cmd, json args, const acl::CallSite& site) {
    std::optional<Result<json>> answer;
    dispatch(*app_, dispatcher_, Call{cmd, std::move(args), site},
             [&](Result<json> r) { answer.emplace(std::move(r)); });
    EXPECT_TRUE(answer.has_value()) << cmd;
    return answer ? std::move(*answer) : Result<json>(fail("no answer"));
  }

  App* app_ = nullptr;
  acl::PermissionTable table_;
  Dispatcher dispatcher_;
  std::shared_ptr<EventHub> hub_ = std::make_shared<EventHub>();
  std::vector<Sent> sent_;
};

struct Case {
  std::string cmd;
  json args;
  const char* page;
  const char* window;
  std::optional<json> answer;  // unset: the call fails with `error`
  std::string error;
};

TEST_F(Dispatch, AnswersOrRefusesEachCall) {
  const json none = {{"state", "none"}, {"version", nullptr}};
  const Case cases[] = {
      // The shell's one command, from local content in any window; names are exact.
      {"qel_update_status", json::object(), LOCAL, "main", none, ""},
      {"qel_update_status", json{{"ignored", 1}}, LOCAL, "signin-2", none, ""},
      {"qel_update_status", json::object(), LOCAL, "Main", none, ""},
      {"qel_update_Status",
       json::object(),
       LOCAL,
       "main",
       {},
       "Command qel_update_Status not found"},
      {"qel_update_status ",
       json::object(),
       LOCAL,
       "main",
       {},
       "Command qel_update_status  not found"},
      {"other", json::object(), LOCAL, "main", {}, "Command other not found"},
      // Remote pages never reach it.
      {"qel_update_status",
       json::object(),
       REMOTE,
       "main",
       {},
       "Command qel_update_status not allowed by ACL"},
      // App queries.
      {"plugin:app|version", json::object(), LOCAL, "main", json("1.0.1"), ""},
      {"plugin:app|name", json::object(), LOCAL, "main", json("Pellora"), ""},
      {"plugin:app|identifier", json::object(), LOCAL, "main", json("com.pellora.desktop"), ""},
      {"plugin:app|version",
       json::object(),
       REMOTE,
       "main",
       {},
       "Command plugin:app|version not allowed by ACL"},
      {"plugin:app|version",
       json::object(),
       LOCAL,
       "Main",
       {},
       "Command plugin:app|version not allowed by ACL"},
      // What the table admits but this platform lacks says so.
      {"plugin:tray|new",
       json::object(),
       LOCAL,
       "main",
       {},
       "Command plugin:tray|new is not supported on this platform"},
      {"plugin:app|bundle_type",
       json::object(),
       LOCAL,
       "main",
       {},
       "Command plugin:app|bundle_type is not supported on this platform"},
      // A facility that is admitted but not registered.
      {"plugin:image|new", json::object(), LOCAL, "main", {}, "Command plugin:image|new not found"},
      // The opener takes https and mailto, nothing else.
      {"plugin:opener|open_url", json{{"url", "mailto:team@pellora.com"}}, LOCAL, "main", json(),
       ""},
      {"plugin:opener|open_url", json{{"url", "https://www.example.org/x"}}, LOCAL, "main", json(),
       ""},
      {"plugin:opener|open_url",
       json{{"url", "tel:+4930123456"}},
       LOCAL,
       "main",
       {},
       "Not allowed to open url tel:+4930123456"},
      {"plugin:opener|open_url",
       json{{"url", "http://www.example.org/"}},
       LOCAL,
       "main",
       {},
       "Not allowed to open url http://www.example.org/"},
      {"plugin:opener|open_url",
       json{{"url", "file:///etc/passwd"}},
       LOCAL,
       "main",
       {},
       "Not allowed to open url file:///etc/passwd"},
      {"plugin:opener|open_url",
       json{{"url", "not a url"}},
       LOCAL,
       "main",
       {},
       "Not allowed to open url not a url"},
      {"plugin:opener|open_url",
       json{{"url", "https://www.example.org/"}},
       REMOTE,
       "main",
       {},
       "Command plugin:opener|open_url not allowed by ACL"},
      // HTTP: the table admits the call, the scope refuses the address.
      {"plugin:http|fetch",
       json{{"clientConfig", {{"url", "https://www.example.org/"}}}},
       LOCAL,
       "main",
       {},
       "url not allowed on the configured scope: https://www.example.org/"},
      {"plugin:http|fetch",
       json{{"clientConfig", {{"url", "http://app.pellora.com/api"}}}},
       LOCAL,
       "main",
       {},
       "url not allowed on the configured scope: http://app.pellora.com/api"},
      {"plugin:http|fetch",
       json{{"clientConfig", {{"url", "https://app.pellora.com.evil.test/"}}}},
       LOCAL,
       "main",
       {},
       "url not allowed on the configured scope: https://app.pellora.com.evil.test/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cmd + " " + c.args.dump() + " from " + c.page + " in " + c.window);
    auto r = call(c.cmd, c.args, caller(c.page, c.window));
    if (c.answer) {
      ASSERT_TRUE(r.ok()) << r.error();
      EXPECT_EQ(*r, *c.answer);
    } else {
      ASSERT_FALSE(r.ok()) << r->dump();
      EXPECT_EQ(r.error(), c.error);
    }
  }
  EXPECT_EQ(memory::record(*app_).opened_urls,
            (std::vector<std::string>{"mailto:team@pellora.com", "https://www.example.org/x"}));
}

// The folders come from the application (its configuration folder) and from the system (the
// temporary and the current folder), as UTF-8 text also where the system's own text is UTF-16.
TEST_F(Dispatch, PathFolderCommandsAnswerFromTheApplicationAndTheSystem) {
  namespace fs = std::filesystem;
  memory::record(*app_).options.config_dir = "/home/u/.config/com.pellora.desktop";
  EXPECT_EQ(*call("plugin:path|resolve_directory", json{{"directory", "AppConfig"}}, caller(LOCAL)),
            json("/home/u/.config/com.pellora.desktop"));
  EXPECT_EQ(*call("plugin:path|resolve_directory",
                  json{{"directory", "AppConfig"}, {"path", "state.json"}}, caller(LOCAL)),
            json("/home/u/.config/com.pellora.desktop/state.json"));
  memory::record(*app_).options.config_dir.reset();
  EXPECT_EQ(call("plugin:path|resolve_directory", json{{"directory", "AppConfig"}}, caller(LOCAL))
                .error(),
            "unknown path");

  auto temp = call("plugin:path|resolve_directory", json{{"directory", "Temp"}}, caller(LOCAL));
  ASSERT_TRUE(temp.ok()) << temp.error();
  const std::string temp_text = temp->get<std::string>();
  EXPECT_TRUE(fs::is_directory(fs::path(std::u8string(temp_text.begin(), temp_text.end()))))
      << temp_text;

  // A current folder whose name is beyond ASCII.
  const fs::path before = fs::current_path();
  const fs::path here = fs::temp_directory_path() / fs::path(u8"dossier-été-résolu");
  fs::create_directories(here);
  fs::current_path(here);
  const std::u8string here_text = fs::current_path().u8string();
  auto resolved = call("plugin:path|resolve", json{{"paths", {"x"}}}, caller(LOCAL));
  fs::current_path(before);
  fs::remove_all(here);
  ASSERT_TRUE(resolved.ok()) << resolved.error();
  EXPECT_EQ(*resolved, json(path_resolve(std::string(here_text.begin(), here_text.end()), {"x"})));
}

TEST_F(Dispatch, EachRefusalCarriesItsKind) {
  const std::pair<Result<json>, ErrorKind> cases[] = {
      {call("other", json::object(), caller(LOCAL)), ErrorKind::NotFound},
      {call("plugin:image|new", json::object(), caller(LOCAL)), ErrorKind::NotFound},
      {call("plugin:tray|new", json::object(), caller(LOCAL)), ErrorKind::Unsupported},
      {call("plugin:app|version", json::object(), caller(REMOTE)), ErrorKind::NotAllowed},
      {call("plugin:opener|open_url", json{{"url", "tel:1"}}, caller(LOCAL)),
       ErrorKind::NotAllowed},
      {call("plugin:opener|open_url", json::object(), caller(LOCAL)), ErrorKind::InvalidArgument},
      {call("plugin:http|fetch", json{{"clientConfig", {{"url", "https://www.example.org/"}}}},
            caller(LOCAL)),
       ErrorKind::NotAllowed},
  };
  for (const auto& [result, kind] : cases) {
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.failure().kind, kind) << result.error();
  }
}

TEST_F(Dispatch, HttpRequestsBelongToTheirWebViewAndHostsOfBothGroups) {
  for (const char* address : {"https://app.pellora.com/api", "https://app.brisklane.com/",
                              "https://hbnrtyuqweopaslkdjfg.supabase.co/rest/v1/x?y=1"}) {
    auto rid = call("plugin:http|fetch", json{{"clientConfig", {{"url", address}}}}, caller(LOCAL));
    ASSERT_TRUE(rid.ok()) << address << ": " << rid.error();
    EXPECT_TRUE(rid->is_number_unsigned());
  }
  auto rid = call("plugin:http|fetch",
                  json{{"clientConfig", {{"url", "https://app.pellora.com/"}, {"method", "post"}}}},
                  caller(LOCAL));
  ASSERT_TRUE(rid.ok());
  // Another web view cannot touch the request; unknown ids are refused.
  acl::CallSite other{acl::Origin::local(), "main", "second-view"};
  auto foreign = call("plugin:http|fetch_cancel", json{{"rid", *rid}}, other);
  ASSERT_FALSE(foreign.ok());
  EXPECT_EQ(foreign.error(), "resource id " + rid->dump() + " is invalid");
  EXPECT_FALSE(call("plugin:http|fetch_read_body", json{{"rid", 999}}, caller(LOCAL)).ok());
  // The owner may cancel an unsent request; it is gone then.
  EXPECT_TRUE(call("plugin:http|fetch_cancel", json{{"rid", *rid}}, caller(LOCAL)).ok());
  EXPECT_FALSE(call("plugin:http|fetch_send", json{{"rid", *rid}}, caller(LOCAL)).ok());
}

TEST_F(Dispatch, EventsReachOnlyListenersRegisteredThroughTheBridge) {
  // The hosted application cannot listen.
  auto remote =
      call("plugin:event|listen", json{{"event", "qel-update"}, {"handler", 1}}, caller(REMOTE));
  ASSERT_FALSE(remote.ok());
  EXPECT_EQ(remote.error(), "Command plugin:event|listen not allowed by ACL");
  EXPECT_TRUE(hub_->targets("qel-update", "main").empty());

  auto id =
      call("plugin:event|listen", json{{"event", "qel-update"}, {"handler", 7}}, caller(LOCAL));
  ASSERT_TRUE(id.ok()) << id.error();
  auto targets = hub_->targets("qel-update", "main");
  ASSERT_EQ(targets.size(), 1u);
  EXPECT_EQ(targets[0].handler, 7u);
  EXPECT_TRUE(hub_->targets("qel-update", "signin-0").empty());
  EXPECT_TRUE(hub_->targets("other", "main").empty());

  EXPECT_FALSE(
      call("plugin:event|listen", json{{"event", "bad name!"}, {"handler", 1}}, caller(LOCAL))
          .ok());

  ASSERT_TRUE(call("plugin:event|emit_to",
                   json{{"target", {{"kind", "Window"}, {"label", "main"}}},
                        {"event", "ping"},
                        {"payload", {{"n", 1}}}},
                   caller(LOCAL))
                  .ok());
  ASSERT_TRUE(call("plugin:event|emit", json{{"event", "ping"}}, caller(LOCAL)).ok());
  ASSERT_EQ(sent_.size(), 2u);
  EXPECT_EQ(sent_[0].label, std::optional<std::string>("main"));
  EXPECT_EQ(sent_[0].payload, json({{"n", 1}}));
  EXPECT_EQ(sent_[1].label, std::nullopt);

  ASSERT_TRUE(
      call("plugin:event|unlisten", json{{"event", "qel-update"}, {"eventId", *id}}, caller(LOCAL))
          .ok());
  EXPECT_TRUE(hub_->targets("qel-update", "main").empty());

  // A navigation drops what the previous document registered.
  ASSERT_TRUE(
      call("plugin:event|listen", json{{"event", "qel-update"}, {"handler", 8}}, caller(LOCAL))
          .ok());
  hub_->forget_webview("main");
  EXPECT_TRUE(hub_->targets("qel-update", std::nullopt).empty());
}

}  // namespace
}  // namespace pellora::platform::bridge
