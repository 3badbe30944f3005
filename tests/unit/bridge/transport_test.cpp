// What every backend's transport carries: the bounded read of a call's body, the headers of the
// answer, and the page script for a toolkit that runs it in every frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/bridge/call_message.h"
#include "platform/core/bridge_transport.h"

namespace pellora::platform::core {
namespace {

// A reader that hands out the chunks in turn (clipped to the buffer), then fails or ends.
struct Chunks {
  std::vector<std::string> parts;
  std::optional<std::string> failure;  // after the parts
  std::size_t next = 0, calls = 0;
  Result<std::size_t> operator()(char* into, std::size_t size) {
    ++calls;
    if (next == parts.size()) {
      if (failure) return fail(*failure);
      return std::size_t{0};
    }
    std::string& part = parts[next];
    const std::size_t n = std::min(size, part.size());
    part.copy(into, n);
    part.erase(0, n);
    if (part.empty()) ++next;
    return n;
  }
};

TEST(CallBody, IsReadWholeUpToTheLimitAndNoFurther) {
  const std::size_t limit = bridge::MAX_CALL_BYTES;
  struct Case {
    const char* what;
    std::vector<std::string> parts;
    std::optional<std::string> failure;
    std::optional<std::string> body;  // unset: fails
    std::string error;                // when it fails
  };
  const Case cases[] = {
      {"empty", {}, {}, "", ""},
      {"in pieces", {"{\"a\":", "1}"}, {}, "{\"a\":1}", ""},
      {"exactly the limit", {std::string(limit, 'x')}, {}, std::string(limit, 'x'), ""},
      {"one byte over", {std::string(limit, 'x'), "y"}, {}, {}, "the call is larger than 16 MiB"},
      {"a failing stream",
       {"{\"a\""},
       "the stream broke",
       {},
       "the call could not be read: the stream broke"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Chunks reader{c.parts, c.failure};
    Result<std::string> body = read_call_body(std::ref(reader));
    ASSERT_EQ(body.ok(), c.body.has_value()) << (body.ok() ? "" : body.error());
    if (c.body) {
      EXPECT_EQ(*body, *c.body);
    } else {
      EXPECT_EQ(body.error(), c.error);
    }
  }
}

// A page that streams without end is cut off once the limit is passed, not read to its end.
TEST(CallBody, AnEndlessStreamStopsBeingReadPastTheLimit) {
  std::size_t calls = 0;
  Result<std::string> body = read_call_body([&](char* into, std::size_t size) {
    ++calls;
    std::fill(into, into + size, 'x');
    return Result<std::size_t>(size);
  });
  ASSERT_FALSE(body.ok());
  EXPECT_LE(calls, bridge::MAX_CALL_BYTES / 1024 + 2);
}

std::string header(const CallResponse& response, const std::string& name) {
  for (const auto& [key, value] : response.headers) {
    if (key == name) return value;
  }
  return "<none>";
}

TEST(CallAnswer, AllowsOnlyTheCallersOriginAndIsNeverCached) {
  const CallResponse ok =
      call_response({false, 200, "OK", "application/json", "{}"}, "pellora://localhost");
  EXPECT_FALSE(ok.refused);
  EXPECT_EQ(ok.status, 200u);
  EXPECT_EQ(ok.reason, "OK");
  EXPECT_EQ(ok.body, "{}");
  EXPECT_EQ(header(ok, "Access-Control-Allow-Origin"), "pellora://localhost");
  EXPECT_EQ(header(ok, "Content-Type"), "application/json");
  EXPECT_EQ(header(ok, "Cache-Control"), "no-store");
  EXPECT_EQ(header(ok, "Vary"), "Origin");

  // A refusal permits no origin at all, so the page's fetch() fails whichever way it is sent.
  const CallResponse refused =
      call_response({true, 200, "", "", "not admitted"}, "https://elsewhere.example");
  EXPECT_TRUE(refused.refused);
  EXPECT_EQ(refused.status, 403u);
  EXPECT_EQ(refused.body, "not admitted");
  EXPECT_EQ(header(refused, "Access-Control-Allow-Origin"), "<none>");
  EXPECT_EQ(header(refused, "Cache-Control"), "no-store");
}

TEST(BridgeScript, OnlyARemoteGrantPutsItInEveryFrameUnchecked) {
  acl::PermissionTable local_only;
  local_only.allowed.push_back({"plugin:app|version", {acl::Grant{}}});
  acl::PermissionTable with_remote = local_only;
  acl::Grant remote;
  remote.context.kind = acl::Context::Kind::Remote;
  remote.context.remote_url_pattern = "https://app.example/*";
  with_remote.allowed.push_back({"plugin:app|name", {remote}});

  EXPECT_FALSE(bridge_script_in_every_frame(local_only));
  EXPECT_TRUE(bridge_script_in_every_frame(with_remote));
  EXPECT_EQ(bridge_script_for_every_frame(with_remote), std::string(bridge::page_script()));
  const std::string checked = bridge_script_for_every_frame(local_only);
  EXPECT_EQ(checked.rfind(
                "if (location.protocol === \"pellora:\" && location.host === \"localhost\") {", 0),
            0u)
      << checked.substr(0, 120);
  EXPECT_NE(checked.find(std::string(bridge::page_script())), std::string::npos);
}

}  // namespace
}  // namespace pellora::platform::core
