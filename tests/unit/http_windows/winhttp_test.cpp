// The two HTTP clients of the Windows build on WinHTTP, under Wine, against a loopback HTTPS
// server (tests/fixtures/updater/feed_server.py, started by ctest) whose authority the test adds to
// the Wine user's trusted roots. Wine does not match a certificate's IP-address names, so the
// server is reached as "localhost" (its certificate names both).
#include <windows.h>
// After windows.h, which it builds on.
#include <wincrypt.h>
#include <winhttp.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/http/client.h"
#include "platform/http/winhttp_exchange.h"
#include "platform/http/winhttp_proxy.h"
#include "platform/updater/http_get.h"

namespace pellora::platform {
namespace {

const std::string WORKDIR = PELLORA_FEED_SERVER_DIR;
// A server like the first whose authority was made for the run and put in no store.
const std::string UNTRUSTED_WORKDIR = PELLORA_UNTRUSTED_SERVER_DIR;

std::string read_text(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class WinHttp : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    port_ = read_text(WORKDIR + "/port");
    std::string pem = read_text(WORKDIR + "/ca.pem");
    DWORD size = 0;
    CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr,
                         nullptr);
    ca_der_.resize(size);
    CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, ca_der_.data(), &size, nullptr,
                         nullptr);
  }
  void SetUp() override {
    ASSERT_FALSE(port_.empty()) << "the feed server of the ctest fixture is not running";
    ASSERT_TRUE(trust(true));
  }
  void TearDown() override { trust(false); }

  // Adds the run's authority to, or takes it from, the user's trusted roots.
  static bool trust(bool add) {
    HCERTSTORE root =
        CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
    if (!root) return false;
    PCCERT_CONTEXT added = nullptr;
    bool done = CertAddEncodedCertificateToStore(root, X509_ASN_ENCODING, ca_der_.data(),
                                                 static_cast<DWORD>(ca_der_.size()),
                                                 CERT_STORE_ADD_REPLACE_EXISTING, &added) != 0;
    if (done && !add)
      done = CertDeleteCertificateFromStore(added) != 0;  // frees `added`
    else if (added)
      CertFreeCertificateContext(added);
    CertCloseStore(root, 0);
    return done;
  }

  void routes(const std::string& json) { std::ofstream(WORKDIR + "/routes.json") << json; }
  std::string url(const std::string& target) const { return "https://localhost:" + port_ + target; }

  http::Request request(const std::string& target, unsigned max_redirections = 20) const {
    http::Request r;
    r.url = *url::parse(url(target));
    r.max_redirections = max_redirections;
    return r;
  }

  updater::HttpOptions get_options() const {
    updater::HttpOptions o;
    o.accept = "application/json";
    o.max_body_bytes = 1000;
    o.deadline = std::chrono::seconds(20);
    return o;
  }

  static inline std::string port_;
  static inline std::vector<BYTE> ca_der_;
};

TEST_F(WinHttp, UpdaterGetReadsTheBodyAndFollowsRedirectsOnHttpsOnly) {
  routes(R"({"/feed.json": {"body": "{\"version\":\"2.0.0\"}"},
             "/moved": {"status": 302, "location": ")" +
         url("/feed.json") + R"("},
             "/relative": {"status": 301, "location": "/feed.json"},
             "/downgrade": {"status": 302, "location": "http://localhost:)" +
         port_ + R"(/feed.json"},
             "/gone": {"status": 404, "body": "nothing here"}})");
  for (const char* target : {"/feed.json", "/moved", "/relative"}) {
    auto r = updater::http_get(url(target), get_options());
    ASSERT_TRUE(r.ok()) << target << ": " << r.error();
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->reason, "OK");
    EXPECT_EQ(std::string(r->body.begin(), r->body.end()), R"({"version":"2.0.0"})") << target;
  }
  auto refused = updater::http_get(url("/downgrade"), get_options());
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().find("\"http\" is not allowed for a redirect"), std::string::npos)
      << refused.error();

  auto gone = updater::http_get(url("/gone"), get_options());
  ASSERT_TRUE(gone.ok()) << gone.error();
  EXPECT_EQ(gone->status, 404);
  EXPECT_TRUE(gone->body.empty());  // an error page is not kept
}

TEST_F(WinHttp, UpdaterGetBoundsSizeTimeAndStalls) {
  routes(R"({"/announced": {"body": "x", "content_length": 5000},
             "/unannounced": {"body": ")" +
         std::string(1500, 'y') + R"(", "unannounced": true},
             "/drip": {"body": "0123456789", "drip": 1},
             "/stall": {"body": "late", "stall": 5}})");
  auto announced = updater::http_get(url("/announced"), get_options());
  ASSERT_FALSE(announced.ok());
  EXPECT_NE(announced.error().find("announces 5000 bytes, more than 1000 bytes"), std::string::npos)
      << announced.error();

  auto unannounced = updater::http_get(url("/unannounced"), get_options());
  ASSERT_FALSE(unannounced.ok());
  EXPECT_NE(unannounced.error().find("the answer is larger than 1000 bytes"), std::string::npos)
      << unannounced.error();

  auto options = get_options();
  options.deadline = std::chrono::seconds(2);
  auto dripped = updater::http_get(url("/drip"), options);
  ASSERT_FALSE(dripped.ok());
  EXPECT_NE(dripped.error().find("no complete answer within 2 seconds"), std::string::npos)
      << dripped.error();

  options = get_options();
  options.stall_timeout = std::chrono::seconds(1);
  auto stalled = updater::http_get(url("/stall"), options);
  EXPECT_FALSE(stalled.ok());
}

// A GET that accepts a certificate of an unknown authority, as neither client ever does: it shows
// that a server answers, whatever vouches for it. True when the answer's status is 200.
bool get_ignoring_the_authority(int port, const wchar_t* path) {
  HINTERNET session = WinHttpOpen(L"test", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                  WINHTTP_NO_PROXY_BYPASS, 0);
  HINTERNET connection =
      session ? WinHttpConnect(session, L"localhost", static_cast<INTERNET_PORT>(port), 0)
              : nullptr;
  HINTERNET request =
      connection ? WinHttpOpenRequest(connection, L"GET", path, nullptr, WINHTTP_NO_REFERER,
                                      WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE)
                 : nullptr;
  DWORD flags = SECURITY_FLAG_IGNORE_UNKNOWN_CA;
  DWORD status = 0;
  DWORD size = sizeof status;
  bool answered =
      request && WinHttpSetOption(request, WINHTTP_OPTION_SECURITY_FLAGS, &flags, sizeof flags) &&
      WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0,
                         0) &&
      WinHttpReceiveResponse(request, nullptr) &&
      WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                          WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
  for (HINTERNET handle : {request, connection, session})
    if (handle) WinHttpCloseHandle(handle);
  return answered && status == 200;
}

// Both clients refuse a server whose certificate no trusted authority vouches for: the handshake
// fails, so the server never reads a request, though it answers a client that ignores who vouches.
TEST_F(WinHttp, AServerWithoutATrustedAuthorityIsRefused) {
  const std::string port = read_text(UNTRUSTED_WORKDIR + "/port");
  ASSERT_FALSE(port.empty()) << "the untrusted server of the ctest fixture is not running";
  std::ofstream(UNTRUSTED_WORKDIR + "/routes.json") << R"({"/feed.json": {"body": "{}"}})";
  const std::string address = "https://localhost:" + port + "/feed.json";
  const std::string log = UNTRUSTED_WORKDIR + "/requests.log";
  const std::size_t logged_before = read_text(log).size();

  auto got = updater::http_get(address, get_options());
  EXPECT_FALSE(got.ok()) << "the updater's client accepted the server";
  std::atomic<bool> cancelled{false};
  http::Request request;
  request.url = *url::parse(address);
  auto page = http::perform(request, [](const url::Url&) { return true; }, cancelled, {});
  EXPECT_FALSE(page.ok()) << "the web content's client accepted the server";
  EXPECT_EQ(read_text(log).size(), logged_before) << "the server read a request";

  EXPECT_TRUE(get_ignoring_the_authority(std::stoi(port), L"/feed.json"));
  EXPECT_GT(read_text(log).size(), logged_before);
}

TEST_F(WinHttp, WebContentClientJudgesEveryRedirectHop) {
  routes(R"({"/page": {"body": "page body", "headers": {"X-Kind": "page"}},
             "/hop": {"status": 307, "location": "/page"},
             "/away": {"status": 302, "location": "https://elsewhere.invalid/"}})");
  const auto inside = [](const url::Url& u) { return u.hostname() == "localhost"; };
  std::atomic<bool> cancelled{false};

  auto page = http::perform(request("/hop"), inside, cancelled, {});
  ASSERT_TRUE(page.ok()) << page.error();
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->url, url("/page"));
  EXPECT_EQ(page->body, "page body");
  bool found = false;
  for (const auto& [name, value] : page->headers) found |= name == "X-Kind" && value == "page";
  EXPECT_TRUE(found);

  auto away = http::perform(request("/away"), inside, cancelled, {});
  ASSERT_FALSE(away.ok());
  EXPECT_EQ(away.error(), std::string(http::SCOPE_REFUSAL) + "https://elsewhere.invalid/");

  auto unfollowed = http::perform(request("/hop", 0), inside, cancelled, {});
  ASSERT_TRUE(unfollowed.ok()) << unfollowed.error();
  EXPECT_EQ(unfollowed->status, 307);
}

TEST_F(WinHttp, WebContentClientIsCancelledAndBounded) {
  routes(R"({"/stall": {"body": "late", "stall": 3}, "/endless": {"endless": true}})");
  const auto any = [](const url::Url&) { return true; };
  std::atomic<bool> cancelled{false};
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    cancelled = true;
  });
  auto stalled = http::perform(request("/stall"), any, cancelled, {});
  canceller.join();
  ASSERT_FALSE(stalled.ok());
  // Closing the request ends a blocked call on Windows; Wine 8 lets the call run on until the
  // server answers, so only the outcome is checked here.
  EXPECT_EQ(stalled.error(), "Request cancelled");

  cancelled = false;
  auto endless = http::perform(request("/endless"), any, cancelled, {});
  ASSERT_FALSE(endless.ok());
  EXPECT_EQ(endless.error(), http::RESPONSE_TOO_LARGE);
}

// The sessions follow the user's proxy settings (as the web view does), not the machine-wide
// WinHTTP setting alone: the system's automatic access where WinHTTP has it, else the user's
// settings as Internet Options holds them.
TEST(WinHttpSession, FollowsTheUsersProxySettings) {
  using http::winhttp::session_access;
  using http::winhttp::UserProxySettings;
  EXPECT_EQ(
      session_access(true, {true, L"http://wpad/proxy.pac", L"proxy:8080", L"<local>"}).access_type,
      DWORD{WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY});
  EXPECT_FALSE(session_access(true, {}).resolve_per_request);

  struct Case {
    const char* what;
    UserProxySettings user;
    DWORD access_type;
    bool per_request;
  };
  const Case cases[] = {
      {"no proxy of the user's: the machine's", {}, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, false},
      {"a fixed proxy",
       {false, L"", L"proxy:8080", L"<local>"},
       WINHTTP_ACCESS_TYPE_NAMED_PROXY,
       false},
      {"a PAC script",
       {false, L"http://config/proxy.pac", L"", L""},
       WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
       true},
      {"automatic detection", {true, L"", L"", L""}, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, true},
      {"a script beside a fixed proxy",
       {false, L"http://config/proxy.pac", L"proxy:8080", L""},
       WINHTTP_ACCESS_TYPE_NAMED_PROXY,
       true},
  };
  for (const Case& c : cases) {
    auto access = session_access(false, c.user);
    EXPECT_EQ(access.access_type, c.access_type) << c.what;
    EXPECT_EQ(access.resolve_per_request, c.per_request) << c.what;
    EXPECT_EQ(access.proxy, c.user.proxy) << c.what;
    EXPECT_EQ(access.pac_url, c.user.pac_url) << c.what;
    EXPECT_EQ(access.auto_detect, c.user.auto_detect) << c.what;
    if (c.access_type == WINHTTP_ACCESS_TYPE_NAMED_PROXY) {
      EXPECT_EQ(access.bypass, c.user.bypass) << c.what;
    }
  }
}

TEST_F(WinHttp, TheSessionTakesTheSystemsAutomaticProxyAccess) {
  routes(R"({"/feed.json": {"body": "{}"}})");
  http::winhttp::Exchange exchange;
  ASSERT_TRUE(exchange.open(*url::parse(url("/feed.json")), "GET", {}).ok());
  EXPECT_EQ(exchange.access().access_type, DWORD{WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY});
  ASSERT_TRUE(exchange.send(nullptr).ok());
  auto head = exchange.receive_head();
  ASSERT_TRUE(head.ok()) << head.error();
  EXPECT_EQ(head->status, 200);
}

}  // namespace
}  // namespace pellora::platform
