#include "platform/updater/updater.h"

#include <algorithm>
#include <limits>

#include "platform/updater/feed.h"
#include "platform/updater/http_get.h"
#include "platform/updater/launch.h"
#include "platform/updater/release_comment.h"

namespace pellora::platform::updater {
namespace {

bool secure(const url::Url& u, bool allow_insecure) {
  return u.scheme() == "https" || (allow_insecure && u.scheme() == "http");
}

HttpOptions http_options(const UpdaterSettings& s, std::string accept, std::uint64_t max_bytes,
                         std::chrono::milliseconds deadline) {
  HttpOptions o;
  o.accept = std::move(accept);
  o.max_body_bytes = static_cast<std::size_t>(
      std::min<std::uint64_t>(max_bytes, std::numeric_limits<std::size_t>::max()));
  o.deadline = deadline;
  o.allow_insecure_transport = s.allow_insecure_transport;
  o.ca_file = s.ca_file;
  o.connect_timeout = s.connect_timeout;
  o.stall_timeout = s.stall_timeout;
  return o;
}

}  // namespace

Result<UpdaterSettings> settings_from_config(const nlohmann::ordered_json& section,
                                             std::string current_version) {
  if (!section.is_object()) return fail("the updater settings must be a JSON object");
  UpdaterSettings s;
  s.current_version = std::move(current_version);

  if (auto it = section.find("allowInsecureTransport"); it != section.end()) {
    if (!it->is_boolean())
      return fail("the updater setting `allowInsecureTransport` must be a boolean");
    s.allow_insecure_transport = it->get<bool>();
  }
  if (auto it = section.find("pubkey"); it != section.end()) {
    if (!it->is_string()) return fail("the updater setting `pubkey` must be a string");
    s.pubkey = it->get<std::string>();
  }
  if (auto win = section.find("windows"); win != section.end()) {
    if (!win->is_object()) return fail("the updater setting `windows` must be an object");
    if (auto mode = win->find("installMode"); mode != win->end()) {
      if (!mode->is_string() || (*mode != "basicUi" && *mode != "passive" && *mode != "quiet"))
        return fail(
            "the updater setting `windows.installMode` must be \"basicUi\", \"passive\" or "
            "\"quiet\"");
      s.install_mode = mode->get<std::string>();
    }
  }
  if (auto it = section.find("maxInstallerBytes"); it != section.end()) {
    // A literal written in code is a signed number, one read from text an unsigned one.
    bool positive = it->is_number_unsigned()  ? it->get<std::uint64_t>() > 0
                    : it->is_number_integer() ? it->get<std::int64_t>() > 0
                                              : false;
    if (!positive)
      return fail("the updater setting `maxInstallerBytes` must be a positive whole number");
    s.max_installer_bytes = it->get<std::uint64_t>();
  }
  std::vector<url::Url> endpoints;
  if (auto it = section.find("endpoints"); it != section.end()) {
    if (!it->is_array()) return fail("the updater setting `endpoints` must be an array of URLs");
    for (const auto& e : *it) {
      if (!e.is_string()) return fail("the updater setting `endpoints` must be an array of URLs");
      auto u = url::parse(e.get<std::string>());
      if (!u) return fail("invalid updater endpoint `" + e.get<std::string>() + "`: " + u.error());
      endpoints.push_back(std::move(*u));
    }
  }
  if (auto st = replace_endpoints(s, std::move(endpoints)); !st) return fail(st.error());
  return s;
}

Status replace_endpoints(UpdaterSettings& settings, std::vector<url::Url> endpoints) {
  for (const auto& e : endpoints)
    if (!secure(e, settings.allow_insecure_transport)) return fail(INSECURE_ENDPOINT_MESSAGE);
  settings.endpoints = std::move(endpoints);
  return ok();
}

Result<Updater> finish(UpdaterSettings settings) {
  if (settings.endpoints.empty())
    return fail("the updater has no endpoint to read the update feed from");
  if (settings.pubkey.empty()) return fail("the updater has no public key to verify updates with");
  auto key = parse_public_key_setting(settings.pubkey);
  if (!key) return fail(key.error());
  auto current = parse_semver(settings.current_version);
  if (!current) return fail("the program's own version is not usable: " + current.error());
  return Updater{std::move(settings), *key, std::move(*current)};
}

Result<std::optional<Update>> check(const Updater& updater) {
  const auto& s = updater.settings;
  auto values = placeholder_values(s.current_version);
  auto keys = platform_keys();
  std::optional<std::string> last_failure;
  for (const auto& endpoint : s.endpoints) {
    std::string address = fill_placeholders(endpoint.href(), values);
    auto response =
        http_get(address, http_options(s, "application/json", MAX_FEED_BYTES, s.feed_deadline));
    if (!response) {
      // A transport failure passes to the next address like a bad status; it is reported only
      // when no address gives a document.
      last_failure = response.error();
      continue;
    }
    if (response->status == 204) return std::optional<Update>{};
    if (response->status < 200 || response->status > 299) {
      last_failure.reset();
      continue;
    }
    std::string_view body(reinterpret_cast<const char*>(response->body.data()),
                          response->body.size());
    auto release = parse_feed(body, keys);
    if (!release) return fail(release.error());
    if (compare_semver(release->semver, updater.current) <= 0) return std::optional<Update>{};
    Update u;
    u.version = release->version;
    u.current_version = s.current_version;
    u.notes = release->notes;
    u.pub_date = release->pub_date;
    u.download_url = release->url;
    u.signature = release->signature;
    u.platform_key = release->platform_key;
    u.settings = s;
    return std::optional<Update>(std::move(u));
  }
  return fail(last_failure ? *last_failure : NO_VALID_RELEASE_MESSAGE);
}

Result<std::vector<std::uint8_t>> download(const Update& update) {
  auto address = url::parse(update.download_url);
  if (!address) return fail("invalid value for `url`: " + address.error());
  if (!secure(*address, update.settings.allow_insecure_transport))
    return fail("the installer address must use a secure protocol like `https`");
  const auto& s = update.settings;
  auto response = http_get(
      address->href(),
      http_options(s, "application/octet-stream", s.max_installer_bytes, s.installer_deadline));
  if (!response) return fail(response.error());
  if (response->status < 200 || response->status > 299)
    return fail("Download request failed with status: " + std::to_string(response->status) + " " +
                response->reason);
  if (auto st = verify_minisign(update.settings.pubkey, update.signature, response->body); !st)
    return fail(st.error());
  // Verified, so the comment is the signer's: it must name the release the feed announced here.
  auto signature = parse_signature_base64(update.signature);
  if (!signature) return fail(signature.error());
  if (auto st = check_release_comment(signature->trusted_comment, update.version,
                                      update.platform_key, platform_keys());
      !st) {
    return fail(st.error());
  }
  return std::move(response->body);
}

Status install(const Update& update, std::span<const std::uint8_t> bytes) {
  if (auto st = verify_minisign(update.settings.pubkey, update.signature, bytes); !st)
    return fail(st.error());
  return start_installer(bytes, update.settings.install_mode);
}

}  // namespace pellora::platform::updater
