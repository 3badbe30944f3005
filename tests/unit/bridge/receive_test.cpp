// One call through the neutral bridge as a backend's transport reports it: refusals before
// anything is read, admission before the body, the reply's status and type, and the script an
// event is delivered with.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "memory_platform.h"
#include "platform/bridge/bridge.h"
#include "shell/context.h"

namespace pellora::platform::bridge {
namespace {

constexpr const char* LOCAL_PAGE = "pellora://localhost/index.html";

class Receive : public ::testing::Test {
 protected:
  void SetUp() override {
    ShellConfig cfg;
    cfg.identifier = "com.pellora.desktop";
    app_ = &memory::make_app(cfg);
    app_->version = "1.0.1";
    app_->permissions = shell::build_permission_table();
    WindowBuilder main;
    main.entry.label = "main";
    ASSERT_TRUE(build_window(*app_, main));
  }

  // What the transport would send back, and whether the body was read.
  Answer call(Arrival arrival, std::string body) {
    arrival.read_body = [this, body]() -> Result<std::string> {
      body_read_ = true;
      return body;
    };
    std::optional<Answer> answer;
    receive(*app_, *app_->bridge, std::move(arrival), [&](Answer a) { answer = std::move(a); });
    EXPECT_TRUE(answer.has_value());
    return answer.value_or(Answer{});
  }

  static Arrival from_main(std::optional<std::string> origin, std::string path,
                           std::string method = "POST") {
    Arrival arrival;
    arrival.origin = std::move(origin);
    arrival.method = std::move(method);
    arrival.path = std::move(path);
    arrival.window = arrival.webview = "main";
    arrival.shown_address = LOCAL_PAGE;
    return arrival;
  }

  App* app_ = nullptr;
  bool body_read_ = false;
};

TEST_F(Receive, CallsWithoutAPageOriginOrFromNoWindowAreRefusedUnread) {
  struct Case {
    Arrival arrival;
    std::string why;
  };
  Arrival no_window = from_main("pellora://localhost", "/plugin%3Aapp%7Cversion");
  no_window.window.reset();
  const Case cases[] = {
      {from_main(std::nullopt, "/plugin%3Aapp%7Cversion"),
       "the bridge answers only calls from a page with an origin"},
      {from_main("null", "/plugin%3Aapp%7Cversion"),
       "the bridge answers only calls from a page with an origin"},
      {from_main("pellora://localhost", "/plugin%3Aapp%7Cversion", "GET"),
       "the bridge answers only POST calls"},
      {no_window, "the call comes from no window of this application"},
  };
  for (const auto& c : cases) {
    const Answer answer = call(c.arrival, "{}");
    EXPECT_TRUE(answer.refused);
    EXPECT_EQ(answer.body, c.why);
  }
  EXPECT_FALSE(body_read_);
}

TEST_F(Receive, AdmissionComesBeforeTheBodyAndEachOutcomeHasItsStatus) {
  const Answer preflight =
      call(from_main("https://app.pellora.com", "/plugin%3Aapp%7Cversion", "OPTIONS"), "");
  EXPECT_FALSE(preflight.refused);
  EXPECT_EQ(preflight.status, 204u);

  Arrival remote = from_main("https://app.pellora.com", "/plugin%3Aapp%7Cversion");
  remote.shown_address = "https://app.pellora.com/";
  const Answer refused = call(remote, R"({"cmd":"plugin:app|version"})");
  EXPECT_EQ(refused.status, 400u);
  EXPECT_EQ(refused.content_type, "text/plain; charset=utf-8");
  EXPECT_EQ(refused.body, "Command plugin:app|version not allowed by ACL");
  EXPECT_FALSE(body_read_);

  const Answer version = call(from_main("pellora://localhost", "/plugin%3Aapp%7Cversion"),
                              R"({"cmd":"plugin:app|version","args":{}})");
  EXPECT_TRUE(body_read_);
  EXPECT_EQ(version.status, 200u);
  EXPECT_EQ(version.content_type, "application/json");
  EXPECT_EQ(version.body, "\"1.0.1\"");

  const Answer other = call(from_main("pellora://localhost", "/plugin%3Aapp%7Cversion"),
                            R"({"cmd":"plugin:app|name","args":{}})");
  EXPECT_EQ(other.status, 400u);
  EXPECT_EQ(other.content_type, "text/plain; charset=utf-8");

  const Answer unsupported = call(from_main("pellora://localhost", "/plugin%3Atray%7Cnew"),
                                  R"({"cmd":"plugin:tray|new"})");
  EXPECT_EQ(unsupported.status, 400u);
  EXPECT_EQ(unsupported.body, "Command plugin:tray|new is not supported on this platform");
}

TEST_F(Receive, AnEventReachesItsListenerAsOneOriginCheckedScript) {
  const Answer listen =
      call(from_main("pellora://localhost", "/plugin%3Aevent%7Clisten"),
           R"({"cmd":"plugin:event|listen","args":{"event":"ping","handler":3}})");
  ASSERT_EQ(listen.status, 200u) << listen.body;
  deliver_event(*app_, *app_->bridge, "ping", "main", nlohmann::json{{"n", 1}});
  deliver_event(*app_, *app_->bridge, "other", std::nullopt, nlohmann::json());
  ASSERT_EQ(memory::record(*app_).page_scripts.size(), 1u);
  EXPECT_EQ(memory::record(*app_).page_scripts[0].first, "main");
  EXPECT_EQ(memory::record(*app_).page_scripts[0].second,
            "(function(){if(location.origin!==\"pellora://localhost\")return;var "
            "f=window.__pellora_ipc;if(typeof f===\"function\")f(\"|event\",{\"event\":\"ping\","
            "\"handler\":3,\"id\":" +
                listen.body + ",\"payload\":{\"n\":1}});})();");
}

}  // namespace
}  // namespace pellora::platform::bridge
