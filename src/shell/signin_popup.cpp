#include "shell/signin_popup.h"

#include <algorithm>
#include <utility>

#include "platform/script_text.h"
#include "shell/hosts.h"
#include "shell/popup_close_script.h"

namespace pellora::shell {

std::atomic<std::uint64_t> SIGNIN_COUNTER{0};

std::string next_signin_label() {
  const std::uint64_t n = SIGNIN_COUNTER.fetch_add(1);
  return std::string(SIGNIN_LABEL_PREFIX) + std::to_string(n);
}

namespace {

// The script's text is fixed to the byte, its own comment included, which names another system.
// On Linux it also reaches the main window: a pop-up is a related view of the main window's, and
// such a view's scripts go to the opener's pages too. The opener test keeps it inert there.
std::string make_popup_close_script() {
  return platform::fill_script_template(POPUP_CLOSE_JS,
                                        {{"CLOSE_URL", platform::script_string(POPUP_CLOSE_URL)}});
}

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view host) {
  return std::find(list.begin(), list.end(), host) != list.end();
}

bool is_signin_request(const url::Url& requested) {
  if (requested.href() == "about:blank") return true;
  return requested.scheme() == "https" && requested.host_serialized() &&
         listed(SIGNIN_HOSTS, *requested.host_serialized());
}

url::Url about_blank() {
  // A constant that the parser always accepts.
  return url::parse("about:blank").value();
}

}  // namespace

const std::string POPUP_CLOSE_SCRIPT = make_popup_close_script();

NewWindowDecision main_new_window_decision(const url::Url& requested,
                                           const std::optional<url::Url>& app_url) {
  if (is_signin_request(requested)) return {NewWindowAction::Popup, std::nullopt};
  if (requested.scheme() == "https" && is_inside(requested, app_url))
    return {NewWindowAction::LoadInMain, requested};
  if (opens_externally(requested)) return {NewWindowAction::OpenExternally, requested};
  // "http", other schemes, and inside addresses that are not https ("about:blank#x", blob, data).
  return {NewWindowAction::Deny, std::nullopt};
}

std::optional<PopupClosing> popup_closing_case(const url::Url& target,
                                               const std::optional<url::Url>& app_url) {
  if (same_app_host(target, app_url)) return PopupClosing{target};
  if (target.host_serialized() && *target.host_serialized() == POPUP_CLOSE_HOST)
    return PopupClosing{std::nullopt};
  return std::nullopt;
}

bool popup_navigation_allowed(const url::Url& target) {
  if (target.href() == "about:blank") return true;
  if (target.scheme() != "https" || !target.host_serialized()) return false;
  const std::string& host = *target.host_serialized();
  return listed(SIGNIN_HOSTS, host) || is_supabase_project_host(host) ||
         listed(SIGNIN_ASSET_HOSTS, host);
}

platform::WindowBuilder signin_popup_window(const std::string& label,
                                            const platform::WindowFeatures& features) {
  platform::WindowBuilder builder;
  builder.entry = platform::WindowEntry{};
  builder.entry.label = label;
  builder.entry.url.kind = platform::WindowUrl::Kind::External;
  builder.entry.url.external = about_blank();
  builder.entry.title = std::string(SIGNIN_POPUP_TITLE);
  builder.entry.width = SIGNIN_POPUP_WIDTH;
  builder.entry.height = SIGNIN_POPUP_HEIGHT;
  // The related view needs the opener's handle; the requested size gives way to ours.
  builder.features = features;
  builder.features->size = platform::Size{SIGNIN_POPUP_WIDTH, SIGNIN_POPUP_HEIGHT};
  builder.position = features.position;
  builder.main_frame_scripts = {POPUP_CLOSE_SCRIPT};
  return builder;
}

}  // namespace pellora::shell
