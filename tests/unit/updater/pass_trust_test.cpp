// The update pass's own trust store: the system's anchors and the same checks as the shared
// store, for as long as the pass runs.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/updater/http_get.h"
#include "platform/updater/pass_trust.h"
#include "support/feed_fixture.h"

namespace pellora::platform::updater {
namespace {

using pellora::testing::FeedServer;

constexpr const char* SYSTEM_BUNDLE = "/etc/ssl/certs/ca-certificates.crt";

GTlsCertificateFlags verify(GTlsDatabase* store, GTlsCertificate* certificate) {
  return g_tls_database_verify_chain(store, certificate, G_TLS_DATABASE_PURPOSE_AUTHENTICATE_SERVER,
                                     nullptr, nullptr, G_TLS_DATABASE_VERIFY_NONE, nullptr,
                                     nullptr);
}

TEST(PassTrust, TheDefaultStoreIsThePassesCopyOfTheSystemAnchorsAndGoesWithThePass) {
  GTlsBackend* backend = g_tls_backend_get_default();
  g_autoptr(GTlsCertificate) system_root =
      g_tls_certificate_new_from_file(SYSTEM_BUNDLE, nullptr);  // the bundle's first root
  ASSERT_NE(system_root, nullptr);
  FeedServer server;
  g_autoptr(GTlsCertificate) stranger =
      g_tls_certificate_new_from_file(server.ca_file().c_str(), nullptr);
  ASSERT_NE(stranger, nullptr);

  gpointer store_alive = nullptr;
  {
    const PassTrust trust;
    ASSERT_TRUE(trust.own_store());
    GTlsDatabase* store = g_tls_backend_get_default_database(backend);
    ASSERT_NE(store, nullptr);
    store_alive = store;
    g_object_add_weak_pointer(G_OBJECT(store), &store_alive);
    EXPECT_EQ(verify(store, system_root), 0);
    EXPECT_NE(verify(store, stranger) & G_TLS_CERTIFICATE_UNKNOWN_CA, 0);
    g_object_unref(store);
  }
  EXPECT_EQ(store_alive, nullptr) << "the pass's store outlived the pass";
}

// Through the HTTP stack: a server the system does not trust is refused, and one whose authority
// the request names is reached, which is the same as without a store of the pass's own.
TEST(PassTrust, RequestsKeepTheirChecks) {
  FeedServer server;
  server.set_routes({{"/feed.json", {{"body", "{}"}}}});
  const PassTrust trust;
  for (const bool names_authority : {false, true}) {
    SCOPED_TRACE(names_authority ? "the request names the authority" : "system anchors only");
    HttpOptions options;
    options.accept = "application/json";
    if (names_authority) options.ca_file = server.ca_file();
    auto answer = http_get(server.url("/feed.json"), options);
    if (names_authority) {
      ASSERT_TRUE(answer.ok()) << answer.error();
      EXPECT_EQ(answer->status, 200);
    } else {
      ASSERT_FALSE(answer.ok());
      EXPECT_NE(answer.error().find("certificate"), std::string::npos) << answer.error();
    }
  }
}

}  // namespace
}  // namespace pellora::platform::updater
