#include "shell/hosts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_urls.h"

namespace pellora::shell {
namespace {

using policy_test::APP;
using policy_test::NO_APP;
using policy_test::U;

struct InsideCase {
  const char* address;
  bool with_app;     // app_url = https://app.pellora.com/
  bool without_app;  // a local start page
};

TEST(IsInside, ClassifiesEveryHostAndSchemeClass) {
  const InsideCase cases[] = {
      // Schemes that are always inside.
      {"about:blank", true, true},
      {"about:blank#x", true, true},
      {"about:srcdoc", true, true},
      {"blob:https://app.pellora.com/5e0d1f0a", true, true},
      {"data:text/html,<p>hi</p>", true, true},
      // The shell's own schemes belong to a local start page only.
      {"pellora://localhost/index.html", false, true},
      {"asset://localhost/logo.png", false, true},
      // The application host: case and ports never matter.
      {"https://app.pellora.com/", true, false},
      {"https://APP.Pellora.COM/deals?id=1#top", true, false},
      {"https://app.pellora.com:8443/deals", true, false},
      {"https://app.pellora.com:443/", true, false},
      // Look-alikes of the application host.
      {"https://app.pellora.com.evil.test/", false, false},
      {"https://evil.test/app.pellora.com", false, false},
      {"https://app-pellora.com/", false, false},
      {"https://www.app.pellora.com/", false, false},
      // Siblings of app.pellora.com, and a neighbour that is not one.
      {"https://pellora.com/launch", true, false},
      {"https://www.pellora.com/pricing", true, false},
      {"https://docs.pellora.com/", false, false},
      // Sign-in hosts; Google's other hosts are only for the pop-ups.
      {"https://accounts.google.com/o/oauth2/v2/auth", true, false},
      {"https://accounts.youtube.com/", true, false},
      {"https://appleid.apple.com/auth/authorize", true, false},
      {"https://www.google.com/", false, false},
      {"https://ssl.gstatic.com/", false, false},
      {"https://google.com/", false, false},
      // Supabase project hosts need a label in front of the suffix.
      {"https://abcdefgh.supabase.co/rest/v1/", true, false},
      {"https://ABCDEFGH.Supabase.Co/", true, false},
      {"https://.supabase.co/", false, false},
      {"https://supabase.co/", false, false},
      {"https://evilsupabase.co/", false, false},
      {"https://abc.supabase.co.evil.test/", false, false},
      // Payment hosts: Whop's main domain, any Whop subdomain, Stripe's two hosts.
      {"https://whop.com/checkout/plan_1", true, false},
      {"https://sub.whop.com/", true, false},
      {"https://a.b.whop.com:444/", true, false},
      {"https://evilwhop.com/", false, false},
      {"https://whop.com.evil.test/", false, false},
      {"https://checkout.stripe.com/c/pay", true, false},
      {"https://hooks.stripe.com/3d_secure", true, false},
      {"https://stripe.com/", false, false},
      // A foreign host.
      {"https://evil.test/", false, false},
      // Every other scheme, even on the application host.
      {"http://app.pellora.com/", false, false},
      {"ws://app.pellora.com/", false, false},
      {"wss://app.pellora.com/", false, false},
      {"mailto:sales@pellora.com", false, false},
      {"file:///etc/passwd", false, false},
      {"javascript:alert(1)", false, false},
  };
  for (const InsideCase& c : cases) {
    const url::Url address = U(c.address);
    EXPECT_EQ(is_inside(address, APP()), c.with_app) << c.address << " with app_url";
    EXPECT_EQ(is_inside(address, NO_APP), c.without_app) << c.address << " without app_url";
  }
}

TEST(IsInside, ApplicationHostWithoutAppPrefixHasNoSiblings) {
  const std::optional<url::Url> crm = U("https://crm.pellora.com/");
  EXPECT_TRUE(is_inside(U("https://crm.pellora.com/x"), crm));
  EXPECT_FALSE(is_inside(U("https://pellora.com/"), crm));
  EXPECT_FALSE(is_inside(U("https://www.pellora.com/"), crm));
  // The shared lists do not depend on the application host.
  EXPECT_TRUE(is_inside(U("https://accounts.google.com/"), crm));
  EXPECT_TRUE(is_inside(U("https://x.supabase.co/"), crm));
}

TEST(SiblingHosts, AppPrefixWithDottedRemainderOnly) {
  using Hosts = std::vector<std::string>;
  EXPECT_EQ(sibling_hosts(APP()), (Hosts{"pellora.com", "www.pellora.com"}));
  EXPECT_EQ(sibling_hosts(U("https://APP.PELLORA.COM:8443/x")),
            (Hosts{"pellora.com", "www.pellora.com"}));
  EXPECT_EQ(sibling_hosts(U("https://app.eu.pellora.com/")),
            (Hosts{"eu.pellora.com", "www.eu.pellora.com"}));
  EXPECT_EQ(sibling_hosts(U("https://app.localhost/")), Hosts{});    // remainder without a dot
  EXPECT_EQ(sibling_hosts(U("https://crm.pellora.com/")), Hosts{});  // another first label
  EXPECT_EQ(sibling_hosts(U("https://application.io/")), Hosts{});   // "app" without its dot
  EXPECT_EQ(sibling_hosts(U("https://pellora.com/")), Hosts{});
  EXPECT_EQ(sibling_hosts(NO_APP), Hosts{});
}

TEST(SameAppHost, HttpsOnTheApplicationHostWhateverThePort) {
  EXPECT_TRUE(same_app_host(U("https://app.pellora.com/"), APP()));
  EXPECT_TRUE(same_app_host(U("https://app.pellora.com:8443/auth/callback?code=1#s"), APP()));
  EXPECT_TRUE(same_app_host(U("https://App.Pellora.com/"), APP()));
  EXPECT_FALSE(same_app_host(U("http://app.pellora.com/"), APP()));
  EXPECT_FALSE(same_app_host(U("wss://app.pellora.com/"), APP()));
  EXPECT_FALSE(same_app_host(U("https://pellora.com/"), APP()));
  EXPECT_FALSE(same_app_host(U("https://app.pellora.com.evil.test/"), APP()));
  EXPECT_FALSE(same_app_host(U("https://app.pellora.com/"), NO_APP));
}

TEST(IsPaymentHost, ListedHostsAndWhopSubdomains) {
  EXPECT_TRUE(is_payment_host("whop.com"));
  EXPECT_TRUE(is_payment_host("x.whop.com"));
  EXPECT_TRUE(is_payment_host(".whop.com"));  // as long as the suffix itself
  EXPECT_TRUE(is_payment_host("checkout.stripe.com"));
  EXPECT_TRUE(is_payment_host("hooks.stripe.com"));
  EXPECT_FALSE(is_payment_host("evilwhop.com"));
  EXPECT_FALSE(is_payment_host("whop.com.evil.test"));
  EXPECT_FALSE(is_payment_host("stripe.com"));
  EXPECT_FALSE(is_payment_host("dashboard.stripe.com"));
  EXPECT_FALSE(is_payment_host(""));
}

TEST(OpensExternally, HttpsAndMailtoOnly) {
  EXPECT_TRUE(opens_externally(U("https://evil.test/")));
  EXPECT_TRUE(opens_externally(U("mailto:someone@example.com")));
  EXPECT_FALSE(opens_externally(U("http://evil.test/")));
  EXPECT_FALSE(opens_externally(U("about:blank")));
  EXPECT_FALSE(opens_externally(U("file:///tmp/x")));
  EXPECT_FALSE(opens_externally(U("tel:+15550100")));
}

TEST(MainNavigationAllowed, EverySchemeWithAndWithoutAppUrl) {
  const InsideCase cases[] = {
      {"https://app.pellora.com/", true, false},
      {"https://evil.test/", true, false},  // foreign links are diverted before, by the script
      {"about:blank", true, true},
      {"about:blank#x", true, true},
      {"blob:https://app.pellora.com/5e0d1f0a", true, true},
      {"data:text/plain,hi", true, true},
      {"pellora://localhost/index.html", false, true},
      {"asset://localhost/logo.png", false, true},
      {"mailto:sales@pellora.com", false, false},
      {"http://app.pellora.com/", false, false},
      {"ws://app.pellora.com/", false, false},
      {"wss://app.pellora.com/", false, false},
      {"file:///etc/passwd", false, false},
      {"javascript:alert(1)", false, false},
      {"ftp://files.pellora.com/", false, false},
  };
  for (const InsideCase& c : cases) {
    const url::Url address = U(c.address);
    EXPECT_EQ(main_navigation_allowed(address, APP()), c.with_app) << c.address;
    EXPECT_EQ(main_navigation_allowed(address, NO_APP), c.without_app) << c.address;
  }
}

TEST(AppUrlFrom, RemoteHttpsStartAddressOnly) {
  platform::WindowEntry entry;
  entry.url.kind = platform::WindowUrl::Kind::Local;
  entry.url.local_path = "index.html";
  EXPECT_FALSE(app_url_from(entry).has_value());

  entry.url.kind = platform::WindowUrl::Kind::External;
  entry.url.external = U("https://app.pellora.com/");
  ASSERT_TRUE(app_url_from(entry).has_value());
  EXPECT_EQ(app_url_from(entry)->href(), "https://app.pellora.com/");

  for (const char* other : {"http://app.pellora.com/", "wss://app.pellora.com/",
                            "pellora://localhost/index.html", "file:///index.html"}) {
    entry.url.external = U(other);
    EXPECT_FALSE(app_url_from(entry).has_value()) << other;
  }
}

}  // namespace
}  // namespace pellora::shell
