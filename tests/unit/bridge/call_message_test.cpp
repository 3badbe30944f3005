// What the bridge reads from a page's call: bounded size and nesting, the command of the address.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/bridge/call_message.h"

namespace bridge = pellora::platform::bridge;

namespace {

std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

std::string call(const std::string& args) {
  return R"({"cmd":"plugin:app|version","args":)" + args + "}";
}

}  // namespace

TEST(CallMessage, TheCommandComesFromTheAddressPath) {
  EXPECT_EQ(*bridge::command_from_path("/plugin%3Aapp%7Cversion"), "plugin:app|version");
  EXPECT_EQ(*bridge::command_from_path("/qel_update_status"), "qel_update_status");
  EXPECT_EQ(*bridge::command_from_path("plugin%3aapp%7cname"), "plugin:app|name");
  for (const char* bad : {"", "/", "/%", "/%4", "/%zz", "/abc%G1"}) {
    EXPECT_FALSE(bridge::command_from_path(bad)) << bad;
  }
}

TEST(CallMessage, ArgumentsAreTakenAsSentAndCheckedAgainstTheAddress) {
  auto message = bridge::read_call_message(call(R"({"a":[1,{"b":"]]]"}]})"), "plugin:app|version");
  ASSERT_TRUE(message) << message.error();
  EXPECT_EQ(message->command, "plugin:app|version");
  EXPECT_EQ(message->args["a"][1]["b"], "]]]");

  auto bare = bridge::read_call_message(R"({"cmd":"qel_update_status"})", "qel_update_status");
  ASSERT_TRUE(bare);
  EXPECT_TRUE(bare->args.is_object() && bare->args.empty());

  EXPECT_EQ(bridge::read_call_message(call("{}"), "qel_update_status").error(),
            "the call names another command than its address");
}

TEST(CallMessage, OversizedDeepOrMalformedCallsAreRefusedWithAClearText) {
  const std::string deep_error = "the call's arguments nest deeper than 128 levels";
  struct Case {
    const char* name;
    std::string body;
    std::string error;  // empty: accepted
  };
  const std::vector<Case> cases = {
      {"128 levels in all", call(nested(127)), ""},
      {"129 levels", call(nested(128)), deep_error},
      {"300,000 levels", call(nested(300000)), deep_error},
      {"unbalanced depth", call(std::string(200, '[')), deep_error},
      // Brackets in strings are text, escaped quotes do not end a string.
      {"brackets in a string", call("[\"" + std::string(500, '[') + "\\\"" + "\"]"), ""},
      {"over 16 MiB", call("\"" + std::string(bridge::MAX_CALL_BYTES, 'x') + "\""),
       "the call is larger than 16 MiB"},
      {"not JSON", "cmd=plugin:app|version", "malformed call"},
      {"an array", "[" + call("{}") + "]", "malformed call"},
      {"no command", R"({"args":{}})", "malformed call"},
      {"a command that is no string", R"({"cmd":7})", "malformed call"},
  };
  for (const Case& c : cases) {
    auto message = bridge::read_call_message(c.body, "plugin:app|version");
    if (c.error.empty()) {
      EXPECT_TRUE(message) << c.name << ": " << message.error();
    } else {
      ASSERT_FALSE(message) << c.name;
      EXPECT_EQ(message.error(), c.error) << c.name;
    }
  }
}
