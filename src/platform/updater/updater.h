#pragma once
// The updater facility: reads the update feed, compares versions, downloads and verifies the
// installer, and starts it. Plain logic on the system's HTTP (libsoup, WinHTTP), nlohmann json and
// libsodium; no toolkit.
//
// Use: settings_from_config -> (replace_endpoints) -> finish -> check -> download -> install.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "platform/updater/minisign.h"
#include "platform/updater/semver.h"
#include "url/url.h"

namespace pellora::platform::updater {

inline constexpr const char* INSECURE_ENDPOINT_MESSAGE =
    "The configured updater endpoint must use a secure protocol like `https`.";
inline constexpr const char* NO_VALID_RELEASE_MESSAGE =
    "Could not fetch a valid release JSON from the remote";

// Bounds on what the feed server hands us. A feed document is a few hundred bytes; an installer of
// this program is tens of megabytes, so the default leaves room for growth but not for a server
// that sends for ever.
inline constexpr std::size_t MAX_FEED_BYTES = 1 << 20;
inline constexpr std::uint64_t DEFAULT_MAX_INSTALLER_BYTES = 512ULL << 20;
inline constexpr std::chrono::seconds FEED_DEADLINE{60};
// Long enough for the largest admitted installer at about 150 kB/s.
inline constexpr std::chrono::seconds INSTALLER_DEADLINE{60 * 60};

struct UpdaterSettings {
  std::vector<url::Url> endpoints;        // tried in order
  std::string pubkey;                     // base64 of a minisign public-key file
  std::string install_mode = "passive";   // "basicUi", "passive" or "quiet"
  bool allow_insecure_transport = false;  // "allowInsecureTransport"; absent means false
  std::string current_version;            // the program's own version text
  // Trust anchors for TLS. Empty means the system's trust store, which is what the program uses:
  // the configuration section cannot name a file. Tests set their own test authority here.
  std::string ca_file;
  std::chrono::seconds connect_timeout{30};
  std::chrono::seconds stall_timeout{60};
  std::uint64_t max_installer_bytes = DEFAULT_MAX_INSTALLER_BYTES;  // "maxInstallerBytes"
  // Whole-exchange deadlines; the program keeps the defaults, tests shorten them.
  std::chrono::milliseconds feed_deadline{FEED_DEADLINE};
  std::chrono::milliseconds installer_deadline{INSTALLER_DEADLINE};
};

// Reads the "updater" configuration section: "endpoints" (array of URL strings), "pubkey",
// "windows": {"installMode"}, "allowInsecureTransport" and "maxInstallerBytes" (a positive whole
// number). Endpoints that are not https are refused unless insecure transport is allowed.
Result<UpdaterSettings> settings_from_config(const nlohmann::ordered_json& section,
                                             std::string current_version);

// Replaces the feed address list; fails when an address is not https and the settings do not
// allow insecure transport.
Status replace_endpoints(UpdaterSettings& settings, std::vector<url::Url> endpoints);

struct Updater {
  UpdaterSettings settings;
  PublicKey key;
  SemVer current;
};

// Fails with a message on an unusable setup (no endpoint, bad key, bad own version).
Result<Updater> finish(UpdaterSettings settings);

// An available release: what check found, and all that download and install need later.
struct Update {
  std::string version;  // exactly as the feed gave it
  std::string current_version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::string download_url;
  std::string signature;
  std::string platform_key;
  UpdaterSettings settings;
};

// Nothing when no newer release exists. A feed answer over MAX_FEED_BYTES or one that misses the
// feed deadline is a transport failure of that address.
Result<std::optional<Update>> check(const Updater& updater);
// The whole installer in one buffer, at most max_installer_bytes, fetched within the installer
// deadline; its signature is verified before it is returned, and its trusted comment must name the
// feed's version and the platform entry it was read from (release_comment.h).
Result<std::vector<std::uint8_t>> download(const Update& update);
// Verifies the bytes again and starts them in the configured install mode (launch.h). On Linux
// the installer is a self-contained executable or a "#!" script, started from memory; on Windows
// it is written to the user's temporary folder and, once it runs, the process ends with status 0.
Status install(const Update& update, std::span<const std::uint8_t> bytes);

}  // namespace pellora::platform::updater
