#pragma once
// Which addresses belong to the application. The host lists and tests here are shared by the main
// window's navigation and permission answers, the sign-in pop-ups, the link-routing script and the
// first-run page. Every comparison is an exact comparison of parsed URL parts: the parser has
// already lower-cased scheme and host, and a port never takes part.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/config.h"
#include "url/url.h"

namespace pellora::shell {

// Google's account sign-in host, Google's account host on the YouTube domain, Apple's Apple ID
// sign-in host. The link-routing script writes the lists out in this order.
inline constexpr std::array<std::string_view, 3> SIGNIN_HOSTS = {
    "accounts.google.com", "accounts.youtube.com", "appleid.apple.com"};
// Pages of the Google sign-in flow load from these; only the sign-in pop-ups may show them.
inline constexpr std::array<std::string_view, 3> SIGNIN_ASSET_HOSTS = {
    "www.google.com", "www.gstatic.com", "ssl.gstatic.com"};
// Whop's main domain, Stripe's checkout host, Stripe's payment-authentication redirect host.
inline constexpr std::array<std::string_view, 3> PAYMENT_HOSTS = {"whop.com", "checkout.stripe.com",
                                                                  "hooks.stripe.com"};
inline constexpr std::string_view WHOP_SUFFIX = ".whop.com";
inline constexpr std::string_view SUPABASE_SUFFIX = ".supabase.co";
// The shell's asset-protocol scheme; like the local-content scheme it is inside only for a local
// start page.
inline constexpr std::string_view ASSET_SCHEME = "asset";

// "app.R" with a dotted R gives R and "www.R", in this order; anything else gives none.
std::vector<std::string> sibling_hosts(const std::optional<url::Url>& app_url);

bool is_inside(const url::Url& address, const std::optional<url::Url>& app_url);
// True when the address is https and its host is the application host (ports ignored).
bool same_app_host(const url::Url& address, const std::optional<url::Url>& app_url);
bool is_payment_host(std::string_view host);
bool is_supabase_project_host(std::string_view host);
// The schemes the system's default handlers take from the shell: "https" and "mailto".
bool opens_externally(const url::Url& address);
// Whether the main window may load the address. With the remote application every https address
// passes; keeping foreign links out is the work of the link-routing script and the new-window
// handler.
bool main_navigation_allowed(const url::Url& address, const std::optional<url::Url>& app_url);

// `app_url`: the main window's configured start address when it is remote and https, else none.
std::optional<url::Url> app_url_from(const platform::WindowEntry& main_entry);

}  // namespace pellora::shell
