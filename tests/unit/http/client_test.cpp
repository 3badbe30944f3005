#include "platform/http/client.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/acl/scope.h"
#include "tls_server.h"

namespace pellora::platform::http {
namespace {

using nlohmann::json;

class Client : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new testing::TlsServer(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(server_->ok()) << "the loopback HTTPS server did not start"; }

  // Only https on the host "localhost" (any port) lies inside; 127.0.0.1 is "another host".
  static acl::ResolvedScope scope() {
    acl::ResolvedScope s;
    s.allow = {json{{"url", "https://localhost:*/*"}}};
    return s;
  }
  static Result<Response> send(Request request, std::atomic<bool>* cancel = nullptr) {
    std::atomic<bool> never{false};
    auto s = scope();
    ClientOptions options{server_->ca_file()};
    return perform(
        std::move(request), [&](const url::Url& u) { return acl::scope_admits(s, u); },
        cancel ? *cancel : never, options);
  }
  static Request get(const std::string& host, const std::string& path) {
    Request r;
    r.url = *url::parse(server_->url(host, path));
    return r;
  }
  static testing::TlsServer* server_;
};
testing::TlsServer* Client::server_ = nullptr;

std::string header(const Response& r, const std::string& name) {
  for (const auto& [n, v] : r.headers) {
    if (n == name) return v;
  }
  return "<none>";
}

TEST_F(Client, AnswersInsideTheScope) {
  auto r = send(get("localhost", "/hello"));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->status_text, "OK");
  EXPECT_EQ(r->body, "hello");
  EXPECT_EQ(header(*r, "X-Test"), "yes");
  EXPECT_EQ(r->url, server_->url("localhost", "/hello"));

  auto missing = send(get("localhost", "/nothing"));
  ASSERT_TRUE(missing.ok());
  EXPECT_EQ(missing->status, 404);
  EXPECT_EQ(missing->status_text, "Not Found");

  auto binary = send(get("localhost", "/binary"));
  ASSERT_TRUE(binary.ok());
  ASSERT_EQ(binary->body.size(), 256u);
  EXPECT_EQ(static_cast<unsigned char>(binary->body[0]), 0);
  EXPECT_EQ(static_cast<unsigned char>(binary->body[255]), 255);
}

TEST_F(Client, RefusesAddressesAndRedirectTargetsOutsideTheScope) {
  struct Case {
    std::string host, path, refused;  // refused: the address named in the error
  };
  const Case cases[] = {
      // Another host is refused before anything is sent.
      {"127.0.0.1", "/hello", server_->url("127.0.0.1", "/hello")},
      // A redirect to another host, and one to plain http on the same host.
      {"localhost", "/to-foreign", server_->url("127.0.0.1", "/hello")},
      {"localhost", "/to-http", "http://localhost:" + std::to_string(server_->port()) + "/hello"},
  };
  for (const auto& c : cases) {
    auto r = send(get(c.host, c.path));
    ASSERT_FALSE(r.ok()) << c.path;
    EXPECT_EQ(r.error(), "url not allowed on the configured scope: " + c.refused);
  }
}

TEST_F(Client, FollowsRedirectsInsideTheScope) {
  auto r = send(get("localhost", "/to-hello"));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->body, "hello");
  EXPECT_EQ(r->url, server_->url("localhost", "/hello"));

  // 303 turns a POST into a GET without its body.
  Request post = get("localhost", "/see-other");
  post.method = "POST";
  post.body = "payload";
  post.headers = {{"Content-Type", "text/plain"}, {"Authorization", "Bearer t"}};
  auto seen = send(post);
  ASSERT_TRUE(seen.ok()) << seen.error();
  EXPECT_EQ(seen->body, "GET  auth=Bearer t");

  // Without redirects the redirect itself is the answer.
  Request manual = get("localhost", "/to-foreign");
  manual.max_redirections = 0;
  auto raw = send(manual);
  ASSERT_TRUE(raw.ok()) << raw.error();
  EXPECT_EQ(raw->status, 302);
  EXPECT_EQ(header(*raw, "Location"), server_->url("127.0.0.1", "/hello"));

  auto loop = send(get("localhost", "/loop"));
  ASSERT_FALSE(loop.ok());
  EXPECT_EQ(loop.error(), "error sending request: too many redirects");
}

TEST_F(Client, SendsMethodHeadersAndBody) {
  Request put = get("localhost", "/echo");
  put.method = "PUT";
  put.body = std::string("a\0b", 3);
  put.headers = {{"Authorization", "Basic x"}};
  auto r = send(put);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->status, 201);
  EXPECT_EQ(r->body, std::string("PUT a\0b auth=Basic x", 20));
}

TEST_F(Client, TrustsOnlyItsAnchors) {
  // Without the run's authority the server's certificate is not trusted: TLS is never weakened.
  std::atomic<bool> never{false};
  auto s = scope();
  auto r = perform(
      get("localhost", "/hello"), [&](const url::Url& u) { return acl::scope_admits(s, u); }, never,
      ClientOptions{});
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("error sending request"), std::string::npos) << r.error();
}

// A compressed answer is inflated up to the limit and no further.
TEST_F(Client, DecodedBodiesAreBounded) {
  auto small = send(get("localhost", "/gzip-small"));
  ASSERT_TRUE(small.ok()) << small.error();
  EXPECT_EQ(small->body.size(), 1u << 20);
  EXPECT_EQ(small->body.substr(0, 16), "abcdefghabcdefgh");

  auto bomb = send(get("localhost", "/gzip-bomb"));
  ASSERT_FALSE(bomb.ok());
  EXPECT_EQ(bomb.error(), "error sending request: the response body is larger than 64 MiB");
}

// A connection that closes before the announced length is a failed exchange, not a short body.
TEST_F(Client, AnAnswerCutOffIsAnError) {
  for (const char* path : {"/cut-off", "/gzip-cut-off"}) {
    auto r = send(get("localhost", path));
    ASSERT_FALSE(r.ok()) << path << ": " << r->body.size() << " bytes";
    EXPECT_EQ(r.error().rfind("error sending request: ", 0), 0u) << r.error();
  }
}

TEST_F(Client, CancelStopsARunningRequest) {
  std::atomic<bool> cancel{false};
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    cancel = true;
  });
  // The server holds its answer for 10 s; only a working cancel ends the call without it.
  auto r = send(get("localhost", "/slow"), &cancel);
  stopper.join();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Request cancelled");
}

}  // namespace
}  // namespace pellora::platform::http
