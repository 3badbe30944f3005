// Checks, downloads and installs against a real HTTPS feed server on loopback, trusted through
// the test authority of this run only, with installers signed by the real `minisign` command.
#include "platform/updater/updater.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "support/feed_fixture.h"

namespace pellora::platform::updater {
namespace {

using nlohmann::json;
using pellora::testing::FeedServer;
using pellora::testing::read_file;
using pellora::testing::SigningKey;
using pellora::testing::TempDir;
using pellora::testing::write_file;

class Updater : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new FeedServer;
    dir_ = new TempDir;
    key_ = new SigningKey(SigningKey::generate(dir_->path(), "release"));
    other_key_ = new SigningKey(SigningKey::generate(dir_->path(), "other"));
    installer_ = new std::string("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$PELLORA_TEST_MARKER\"\n# " +
                                 std::string(300000, 'p') + "\n");
    write_file(dir_->file("installer"), *installer_);
    signature_ = new std::string(key_->sign(dir_->file("installer")));
  }
  static void TearDownTestSuite() {
    delete signature_;
    delete installer_;
    delete other_key_;
    delete key_;
    delete dir_;
    delete server_;
  }

  // The configuration section as the shell holds it, with this run's key and the given addresses.
  static UpdaterSettings settings(std::vector<std::string> targets) {
    json endpoints = json::array();
    for (const auto& t : targets) endpoints.push_back(server_->url(t));
    nlohmann::ordered_json section = {{"endpoints", endpoints},
                                      {"pubkey", key_->pubkey_setting},
                                      {"windows", {{"installMode", "passive"}}}};
    auto s = settings_from_config(section, "1.0.1");
    EXPECT_TRUE(s.ok()) << s.error();
    s->ca_file = server_->ca_file();
    return *s;
  }
  static Result<std::optional<Update>> check_with(std::vector<std::string> targets) {
    auto u = finish(settings(std::move(targets)));
    if (!u) return fail(u.error());
    return check(*u);
  }
  static json feed(const std::string& version, const std::string& installer_target = "/installer",
                   const std::string& signature = *signature_) {
    return {{"version", version},
            {"notes", "notes"},
            {"pub_date", "2026-12-14T12:00:00Z"},
            {"platforms",
             {{"linux-x86_64-bin",
               {{"url", server_->url(installer_target)}, {"signature", signature}}}}}};
  }
  static json installer_route() { return {{"file", dir_->file("installer")}}; }
  static std::vector<std::string> targets() {
    std::vector<std::string> out;
    for (const auto& r : server_->requests()) out.push_back(r["target"]);
    return out;
  }

  static FeedServer* server_;
  static TempDir* dir_;
  static SigningKey *key_, *other_key_;
  static std::string *installer_, *signature_;
};
FeedServer* Updater::server_;
TempDir* Updater::dir_;
SigningKey* Updater::key_;
SigningKey* Updater::other_key_;
std::string* Updater::installer_;
std::string* Updater::signature_;

TEST_F(Updater, FindsANewerReleaseAndDownloadsItsVerifiedInstaller) {
  server_->set_routes(
      {{"/feed.json", {{"body", feed("2.0.0").dump()}}}, {"/installer", installer_route()}});
  auto found = check_with({"/feed.json"});
  ASSERT_TRUE(found.ok()) << found.error();
  ASSERT_TRUE(found->has_value());
  const Update& update = **found;
  EXPECT_EQ(update.version, "2.0.0");
  EXPECT_EQ(update.current_version, "1.0.1");
  EXPECT_EQ(update.platform_key, "linux-x86_64-bin");
  auto bytes = download(update);
  ASSERT_TRUE(bytes.ok()) << bytes.error();
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), *installer_);

  auto seen = server_->requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0]["accept"], "application/json");
  EXPECT_EQ(seen[1]["accept"], "application/octet-stream");
}

TEST_F(Updater, EqualOrOlderReleaseIsNoUpdate) {
  for (const char* version : {"1.0.1", "1.0.1+other.build", "1.0.1-rc.9", "1.0.0", "0.99.99"}) {
    server_->set_routes({{"/feed.json", {{"body", feed(version).dump()}}}});
    auto found = check_with({"/feed.json"});
    ASSERT_TRUE(found.ok()) << version << ": " << found.error();
    EXPECT_FALSE(found->has_value()) << version;
  }
}

TEST_F(Updater, AddressesAreTriedInOrderUntilOneAnswersWithSuccess) {
  server_->set_routes({{"/gone", {{"status", 404}}},
                       {"/broken", {{"status", 500}}},
                       {"/feed.json", {{"body", feed("2.0.0").dump()}}}});
  auto found = check_with({"/gone", "/broken", "/feed.json", "/never"});
  ASSERT_TRUE(found.ok()) << found.error();
  EXPECT_TRUE(found->has_value());
  EXPECT_EQ(targets(), (std::vector<std::string>{"/gone", "/broken", "/feed.json"}));
}

TEST_F(Updater, AnAddressThatCannotBeReachedPassesToTheNext) {
  server_->set_routes({{"/feed.json", {{"body", feed("2.0.0").dump()}}}});
  auto s = settings({"/feed.json"});
  auto closed = url::parse("https://127.0.0.1:1/feed.json");  // nothing listens on port 1
  ASSERT_TRUE(closed.ok());
  auto endpoints = s.endpoints;
  endpoints.insert(endpoints.begin(), *closed);
  ASSERT_TRUE(replace_endpoints(s, endpoints).ok());
  auto u = finish(s);
  ASSERT_TRUE(u.ok());
  auto found = check(*u);
  ASSERT_TRUE(found.ok()) << found.error();
  EXPECT_TRUE(found->has_value());

  // With no address left, the transport failure is the message.
  ASSERT_TRUE(replace_endpoints(s, {*closed}).ok());
  found = check(*finish(s));
  ASSERT_FALSE(found.ok());
  EXPECT_EQ(found.error().rfind("the request to https://127.0.0.1:1/feed.json failed: ", 0), 0u)
      << found.error();
}

TEST_F(Updater, NoContentMeansNoUpdateAndEndsTheSearch) {
  server_->set_routes(
      {{"/none", {{"status", 204}}}, {"/feed.json", {{"body", feed("2.0.0").dump()}}}});
  auto found = check_with({"/none", "/feed.json"});
  ASSERT_TRUE(found.ok()) << found.error();
  EXPECT_FALSE(found->has_value());
  EXPECT_EQ(targets(), (std::vector<std::string>{"/none"}));
}

TEST_F(Updater, EveryAddressFailingGivesTheFixedText) {
  server_->set_routes({{"/gone", {{"status", 404}}}, {"/redirect-loop", {{"status", 300}}}});
  auto found = check_with({"/gone", "/redirect-loop"});
  ASSERT_FALSE(found.ok());
  EXPECT_EQ(found.error(), "Could not fetch a valid release JSON from the remote");
}

TEST_F(Updater, FeedFaultsKeepTheirTexts) {
  const std::pair<json, std::string> cases[] = {
      {{{"version", "2.0.0"}, {"signature", "s"}},
       "the `url` field was not set on the updater response"},
      {{{"version", "2.0.0"}, {"url", "https://x/"}},
       "the `signature` field was not set on the updater response"},
      {{{"version", "2.0.0"}, {"url", "https://x/"}, {"signature", "s"}, {"pub_date", "yesterday"}},
       "invalid value for `pub_date`: expected a four-digit year at position 0"},
      {{{"version", "2.0.0"},
        {"platforms", {{"darwin-aarch64", {{"url", "https://x/"}, {"signature", "s"}}}}}},
       "the updater response has no entry for the platform `linux-x86_64-bin` or `linux-x86_64`"},
  };
  for (const auto& [document, message] : cases) {
    server_->set_routes({{"/feed.json", {{"body", document.dump()}}}});
    auto found = check_with({"/feed.json"});
    ASSERT_FALSE(found.ok()) << document;
    EXPECT_EQ(found.error(), message);
  }
}

TEST_F(Updater, PlaceholdersAreFilledInTheRequestedAddress) {
  server_->set_routes(json::object());
  (void)check_with(
      {"/u/{{target}}/{{arch}}/{{current_version}}?kind={{bundle_type}}&t=%7B%7Btarget%7D%7D"});
  EXPECT_EQ(targets(), (std::vector<std::string>{"/u/linux/x86_64/1.0.1?kind=bin&t=linux"}));
}

TEST_F(Updater, RedirectsAreFollowedOnlyOnHttps) {
  std::string plain = "http://127.0.0.1:" + std::to_string(server_->port()) + "/feed.json";
  server_->set_routes({{"/moved", {{"status", 302}, {"location", server_->url("/feed.json")}}},
                       {"/downgrade", {{"status", 302}, {"location", plain}}},
                       {"/feed.json", {{"body", feed("2.0.0").dump()}}}});
  auto found = check_with({"/moved"});
  ASSERT_TRUE(found.ok()) << found.error();
  EXPECT_TRUE(found->has_value());

  server_->set_routes({{"/downgrade", {{"status", 302}, {"location", plain}}}});
  found = check_with({"/downgrade"});
  ASSERT_FALSE(found.ok());
  EXPECT_NE(found.error().find("http"), std::string::npos) << found.error();
}

TEST_F(Updater, OnlyTheTestAuthorityMakesTheServerTrusted) {
  server_->set_routes({{"/feed.json", {{"body", feed("2.0.0").dump()}}}});
  auto s = settings({"/feed.json"});
  s.ca_file.clear();  // the system's trust store does not know this run's authority
  auto u = finish(s);
  ASSERT_TRUE(u.ok());
  auto found = check(*u);
  ASSERT_FALSE(found.ok());
  EXPECT_NE(found.error().find("certificate"), std::string::npos) << found.error();
}

TEST_F(Updater, AStalledServerEndsThePassAfterTheStallTime) {
  server_->set_routes({{"/feed.json", {{"body", feed("2.0.0").dump()}, {"stall", 30}}}});
  auto s = settings({"/feed.json"});
  s.stall_timeout = std::chrono::seconds(1);
  auto u = finish(s);
  ASSERT_TRUE(u.ok());
  auto start = std::chrono::steady_clock::now();
  auto found = check(*u);
  ASSERT_FALSE(found.ok());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST_F(Updater, DownloadsThatMustBeRefused) {
  std::string tampered = *installer_;
  tampered[tampered.size() - 10] ^= 1;
  write_file(dir_->file("tampered"), tampered);
  auto other_signature = other_key_->sign(dir_->file("installer"));
  // A signature whose trusted comment was edited after signing.
  std::string edited = pellora::testing::decode_base64_text(*signature_);
  edited.replace(edited.find("\ntrusted comment: ") + 18, 4, "EDIT");
  std::string edited_signature = pellora::testing::to_base64(edited);
  // Genuine signatures of the same installer made for another platform, or by a release tool that
  // did not name the platform yet.
  auto windows_signature =
      key_->sign(dir_->file("installer"), "version:2.0.0 platform:windows-x86_64-nsis file:x");
  auto unplaced_signature = key_->sign(dir_->file("installer"), "version:2.0.0 file:installer");
  struct Case {
    const char* what;
    json installer_route;
    std::string signature;
    std::string message;  // exact, or a part when `part` is set
    bool part = false;
    const char* announced = "2.0.0";
  };
  const Case cases[] = {
      {"404", {{"status", 404}}, *signature_, "Download request failed with status: 404 Not Found"},
      {"503",
       {{"status", 503}},
       *signature_,
       "Download request failed with status: 503 Service Unavailable"},
      {"tampered",
       {{"file", dir_->file("tampered")}},
       *signature_,
       "the signature does not match the downloaded data"},
      {"other key", installer_route(), other_signature, "the signature was made with key id ",
       true},
      {"edited trusted comment", installer_route(), edited_signature,
       "the signature's trusted comment does not match its global signature"},
      {"truncated",
       {{"file", dir_->file("installer")}, {"truncate_to", 1000}},
       *signature_,
       "the request to ",
       true},
      // The old signed release announced as a new one: a rollback.
      {"announced as another version", installer_route(), *signature_,
       "the installer's signature is for version 2.0.0, but the feed announces 9.9.9", false,
       "9.9.9"},
      {"announced as a pre-release of its version", installer_route(), *signature_,
       "the installer's signature is for version 2.0.0, but the feed announces 2.0.0-rc.1+x",
       false, "2.0.0-rc.1+x"},
      {"signed for another platform", installer_route(), windows_signature,
       "the installer's signature is for the platform `windows-x86_64-nsis`, but the feed's "
       "entry is for the platform `linux-x86_64-bin`"},
      {"signed without a platform", installer_route(), unplaced_signature,
       "the installer's signature names no single platform list (trusted comment `version:2.0.0 "
       "file:installer`), but the feed's entry is for the platform `linux-x86_64-bin`"},
  };
  for (const auto& c : cases) {
    server_->set_routes(
        {{"/feed.json", {{"body", feed(c.announced, "/installer", c.signature).dump()}}},
         {"/installer", c.installer_route}});
    auto found = check_with({"/feed.json"});
    ASSERT_TRUE(found.ok() && found->has_value()) << c.what;
    auto bytes = download(**found);
    ASSERT_FALSE(bytes.ok()) << c.what;
    if (c.part) {
      EXPECT_NE(bytes.error().find(c.message), std::string::npos)
          << c.what << ": " << bytes.error();
    } else {
      EXPECT_EQ(bytes.error(), c.message) << c.what;
    }
  }
}

// A per-user installer as the packaging writes it, as far as the release tool reads it: a shell
// header that sets VERSION.
static std::string run_installer(const std::string& version) {
  return "#!/bin/sh\n# installer\nset -u\n\nVERSION='" + version +
         "'\nPAYLOAD_OFFSET=0\nexit 0\n";
}

// The maker's release tool: its feed, signed by minisign, is accepted and its installer verified;
// the signature names the release and the platforms it was made for.
TEST_F(Updater, TheReleaseToolWritesAFeedTheFacilityAccepts) {
  write_file(dir_->file("release.run"), run_installer("2.1.0-rc.1"));
  ASSERT_EQ(pellora::testing::run_program(
                {PELLORA_MAKE_FEED, "--installer", dir_->file("release.run"), "--version",
                 "2.1.0-rc.1", "--url", server_->url("/release.run"), "--secret-key",
                 key_->secret_file, "--notes", "Release notes", "--platform", "linux-x86_64-bin",
                 "--platform", "linux-x86_64", "--output", dir_->file("latest.json")}),
            0);
  auto document = json::parse(read_file(dir_->file("latest.json")));
  ASSERT_TRUE(document["platforms"].contains("linux-x86_64"));
  const std::string signature = document["platforms"]["linux-x86_64-bin"]["signature"];
  EXPECT_NE(pellora::testing::decode_base64_text(signature)
                .find("\ntrusted comment: version:2.1.0-rc.1 "
                      "platform:linux-x86_64-bin,linux-x86_64 file:release.run\n"),
            std::string::npos);
  server_->set_routes({{"/feed.json", {{"file", dir_->file("latest.json")}}},
                       {"/release.run", {{"file", dir_->file("release.run")}}}});
  auto found = check_with({"/feed.json"});
  ASSERT_TRUE(found.ok() && found->has_value()) << (found.ok() ? "" : found.error());
  EXPECT_EQ((*found)->version, "2.1.0-rc.1");
  EXPECT_EQ((*found)->notes, "Release notes");
  auto bytes = download(**found);
  EXPECT_TRUE(bytes.ok()) << bytes.error();
}

// The tool signs an installer only as the release it says it is, and only for named platforms.
TEST_F(Updater, TheReleaseToolRefusesAnInstallerOfAnotherVersion) {
  write_file(dir_->file("old.run"), run_installer("1.0.1"));
  write_file(dir_->file("plain"), "#!/bin/sh\nexit 0\n");
  const std::vector<std::string> platform = {"--platform", "linux-x86_64-bin"};
  const struct {
    const char* what;
    std::string installer;
    const char* version;
    std::vector<std::string> platforms;
    bool refused;
  } cases[] = {
      {"its own version", dir_->file("old.run"), "1.0.1", platform, false},
      {"a newer version", dir_->file("old.run"), "9.9.9", platform, true},
      {"a version with build metadata", dir_->file("old.run"), "1.0.1+b", platform, true},
      {"no version of its own", dir_->file("plain"), "1.0.1", platform, true},
      {"no platform", dir_->file("old.run"), "1.0.1", {}, true},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(dir_->file("latest.json"));
    std::vector<std::string> args = {PELLORA_MAKE_FEED,       "--installer", c.installer,
                                     "--version",             c.version,     "--url",
                                     server_->url("/old.run"), "--secret-key", key_->secret_file,
                                     "--output",              dir_->file("latest.json")};
    args.insert(args.end(), c.platforms.begin(), c.platforms.end());
    EXPECT_EQ(pellora::testing::run_program(args) != 0, c.refused) << c.what;
    EXPECT_EQ(std::filesystem::exists(dir_->file("latest.json")), !c.refused) << c.what;
  }
}

// The tool writes only keys some program looks for: the Windows ones too, never a misspelt one.
TEST_F(Updater, TheReleaseToolAcceptsOnlyPlatformKeysOfThePrograms) {
  write_file(dir_->file("release.run"), run_installer("2.1.0"));
  const std::pair<const char*, int> keys[] = {{"windows-x86_64-nsis", 0}, {"windows-x86_64-msi", 0},
                                              {"windows-x86_64", 0},      {"linux-x86_64", 0},
                                              {"windows-x86_64-bin", 1},  {"windows-x64-nsis", 1},
                                              {"linux-x86_64-nsis", 1},   {"macos-x86_64", 1}};
  for (const auto& [key, refused] : keys) {
    std::filesystem::remove(dir_->file("latest.json"));
    int status = pellora::testing::run_program(
        {PELLORA_MAKE_FEED, "--installer", dir_->file("release.run"), "--version", "2.1.0", "--url",
         server_->url("/installer"), "--secret-key", key_->secret_file, "--platform", key,
         "--output", dir_->file("latest.json")});
    EXPECT_EQ(status != 0, refused != 0) << key;
    if (!refused) {
      EXPECT_TRUE(json::parse(read_file(dir_->file("latest.json")))["platforms"].contains(key));
    }
  }
}

TEST(UpdaterSettings, EndpointsMustBeHttpsUnlessInsecureTransportIsAllowed) {
  nlohmann::ordered_json section = {{"endpoints", {"https://feed.example/latest.json"}},
                                    {"pubkey", "x"}};
  auto s = settings_from_config(section, "1.0.1");
  ASSERT_TRUE(s.ok()) << s.error();
  EXPECT_EQ(s->install_mode, "passive");

  auto plain = url::parse("http://feed.example/latest.json");
  ASSERT_TRUE(plain.ok());
  auto refused = replace_endpoints(*s, {*plain});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(),
            "The configured updater endpoint must use a secure protocol like `https`.");
  EXPECT_EQ(s->endpoints.at(0).href(), "https://feed.example/latest.json");  // unchanged

  section["endpoints"] = {"http://feed.example/latest.json"};
  auto configured = settings_from_config(section, "1.0.1");
  ASSERT_FALSE(configured.ok());
  EXPECT_EQ(configured.error(), refused.error());

  section["allowInsecureTransport"] = true;
  configured = settings_from_config(section, "1.0.1");
  ASSERT_TRUE(configured.ok()) << configured.error();
  EXPECT_TRUE(replace_endpoints(*configured, {*plain}).ok());
}

TEST(UpdaterSettings, TheInstallerLimitIsAPositiveWholeNumber) {
  nlohmann::ordered_json section = {{"endpoints", {"https://feed.example/latest.json"}}};
  auto s = settings_from_config(section, "1.0.1");
  ASSERT_TRUE(s.ok()) << s.error();
  EXPECT_EQ(s->max_installer_bytes, 512u << 20);
  section["maxInstallerBytes"] = 1048576;
  s = settings_from_config(section, "1.0.1");
  ASSERT_TRUE(s.ok()) << s.error();
  EXPECT_EQ(s->max_installer_bytes, 1048576u);
  for (const nlohmann::ordered_json& bad :
       {nlohmann::ordered_json(0), nlohmann::ordered_json(-1), nlohmann::ordered_json(1.5),
        nlohmann::ordered_json("512 MiB")}) {
    section["maxInstallerBytes"] = bad;
    s = settings_from_config(section, "1.0.1");
    ASSERT_FALSE(s.ok()) << bad;
    EXPECT_EQ(s.error(), "the updater setting `maxInstallerBytes` must be a positive whole number");
  }
}

TEST(UpdaterSettings, FinishRefusesAnUnusableSetup) {
  UpdaterSettings s;
  s.current_version = "1.0.1";
  EXPECT_FALSE(finish(s).ok());  // no endpoint
  s.endpoints.push_back(*url::parse("https://feed.example/"));
  EXPECT_FALSE(finish(s).ok());  // no key
  s.pubkey = "bm90IGEga2V5";     // "not a key"
  auto bad = finish(s);
  ASSERT_FALSE(bad.ok());
  EXPECT_NE(bad.error().find("public key"), std::string::npos) << bad.error();
}

// The installer starts from memory, detached, with the install mode as its one argument, and
// nothing is written to the temporary folder. A "#!" script is read again by its interpreter
// through its descriptor, as a self-extracting archive does long after the start: it still can
// once the shell's side is closed, and it cannot change itself. A binary gets no descriptor of the
// shell's at all.
TEST_F(Updater, InstallStartsScriptAndBinaryInstallersFromMemory) {
  TempDir markers;
  TempDir tmp;
  const char* old_tmpdir = std::getenv("TMPDIR");
  std::string saved = old_tmpdir ? old_tmpdir : "";
  setenv("TMPDIR", tmp.path().c_str(), 1);

  const std::string script =
      "#!/bin/sh\n"
      "sleep 0.3\n"
      "{\n"
      "  printf '%s\\n' \"$@\"\n"
      "  if (printf x >> \"$0\") 2>/dev/null; then echo writable; else echo sealed; fi\n"
      "  tail -n 1 \"$0\"\n"
      "} > \"$PELLORA_TEST_MARKER.part\"\n"
      "mv \"$PELLORA_TEST_MARKER.part\" \"$PELLORA_TEST_MARKER\"\n"
      "exit 0\n"
      "# the last line, read after the start\n";
  write_file(markers.file("script"), script);
  write_file(markers.file("binary"), read_file(PELLORA_INSTALLER_PROBE));
  const std::pair<const char*, std::string> cases[] = {
      {"script", "--passive\nsealed\n# the last line, read after the start\n"},
      {"binary", "--passive\nextra descriptors: 0\n"},
  };
  for (const auto& [kind, expected] : cases) {
    std::string marker = markers.file(std::string(kind) + ".ran");
    setenv("PELLORA_TEST_MARKER", marker.c_str(), 1);
    server_->set_routes(
        {{"/feed.json",
          {{"body",
            feed("2.0.0", std::string("/") + kind, key_->sign(markers.file(kind))).dump()}}},
         {std::string("/") + kind, {{"file", markers.file(kind)}}}});
    auto found = check_with({"/feed.json"});
    ASSERT_TRUE(found.ok() && found->has_value()) << kind;
    auto bytes = download(**found);
    ASSERT_TRUE(bytes.ok()) << kind << ": " << bytes.error();

    // Bytes altered after the download are refused before anything starts.
    auto altered = *bytes;
    altered[5] ^= 1;
    auto refused = install(**found, altered);
    ASSERT_FALSE(refused.ok()) << kind;
    EXPECT_EQ(refused.error(), "the signature does not match the downloaded data");

    auto st = install(**found, *bytes);
    ASSERT_TRUE(st.ok()) << kind << ": " << st.error();
    for (int i = 0; i < 200 && !std::filesystem::exists(marker); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(std::filesystem::exists(marker)) << kind << " never ran";
    EXPECT_EQ(read_file(marker), expected) << kind;
  }
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));

  if (old_tmpdir)
    setenv("TMPDIR", saved.c_str(), 1);
  else
    unsetenv("TMPDIR");
}

// Whatever a server announces or sends, a check or download ends with one error, bounded in size
// and time: feeds at 1 MiB, installers at their setting (1 MiB here), both at their deadline.
TEST_F(Updater, AnswersBeyondTheirBoundsAreRefused) {
  std::string at_limit = feed("2.0.0").dump();
  at_limit.resize(MAX_FEED_BYTES, ' ');  // trailing white space is valid JSON
  write_file(dir_->file("feed-at-limit"), at_limit);
  write_file(dir_->file("feed-over-limit"), at_limit + " ");
  const std::string feed_failed = "the request to " + server_->url("/feed.json") + " failed: ";
  const std::string installer_failed = "the request to " + server_->url("/installer") + " failed: ";
  const json good_feed = {{"body", feed("2.0.0").dump()}};
  const json installer = installer_route();
  struct Case {
    const char* what;
    json feed_route, installer_route;
    std::string message;  // empty: the download succeeds
  };
  const Case cases[] = {
      {"feed at the limit", {{"file", dir_->file("feed-at-limit")}}, installer, ""},
      {"feed at the limit, unannounced",
       {{"file", dir_->file("feed-at-limit")}, {"unannounced", true}},
       installer,
       ""},
      {"feed over the limit",
       {{"file", dir_->file("feed-over-limit")}},
       installer,
       feed_failed + "the answer announces 1048577 bytes, more than 1 MiB"},
      {"feed over the limit, unannounced",
       {{"file", dir_->file("feed-over-limit")}, {"unannounced", true}},
       installer,
       feed_failed + "the answer is larger than 1 MiB"},
      {"endless feed",
       {{"endless", true}},
       installer,
       feed_failed + "the answer is larger than 1 MiB"},
      {"feed announcing 10 GiB",
       {{"body", feed("2.0.0").dump()}, {"content_length", 10737418240LL}},
       installer,
       feed_failed + "the answer announces 10737418240 bytes, more than 1 MiB"},
      {"feed announcing more than 64 bits",
       {{"body", feed("2.0.0").dump()}, {"content_length", "99999999999999999999999"}},
       installer,
       feed_failed + "the answer announces 18446744073709551615 bytes, more than 1 MiB"},
      {"dripping feed",
       {{"body", feed("2.0.0").dump()}, {"drip", 0.2}},
       installer,
       feed_failed + "no complete answer within 2 seconds"},
      {"endless installer",
       good_feed,
       {{"endless", true}},
       installer_failed + "the answer is larger than 1 MiB"},
      {"installer announcing 3 GiB",
       good_feed,
       {{"file", dir_->file("installer")}, {"content_length", 3221225472LL}},
       installer_failed + "the answer announces 3221225472 bytes, more than 1 MiB"},
      {"dripping installer",
       good_feed,
       {{"file", dir_->file("installer")}, {"drip", 0.2}},
       installer_failed + "no complete answer within 2 seconds"},
      {"endless error page",
       good_feed,
       {{"status", 404}, {"endless", true}},
       "Download request failed with status: 404 Not Found"},
  };
  for (const auto& c : cases) {
    server_->set_routes({{"/feed.json", c.feed_route}, {"/installer", c.installer_route}});
    auto s = settings({"/feed.json"});
    s.max_installer_bytes = 1 << 20;
    s.feed_deadline = s.installer_deadline = std::chrono::seconds(2);
    auto u = finish(s);
    ASSERT_TRUE(u.ok());
    auto start = std::chrono::steady_clock::now();
    auto found = check(*u);
    Result<std::vector<std::uint8_t>> bytes = fail("no release");
    if (found.ok() && found->has_value()) bytes = download(**found);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << c.what;
    if (c.message.empty()) {
      EXPECT_TRUE(bytes.ok()) << c.what << ": " << (found.ok() ? bytes.error() : found.error());
    } else if (c.message.rfind(feed_failed, 0) == 0) {
      ASSERT_FALSE(found.ok()) << c.what;
      EXPECT_EQ(found.error(), c.message) << c.what;
    } else {
      ASSERT_TRUE(found.ok() && found->has_value()) << c.what;
      ASSERT_FALSE(bytes.ok()) << c.what;
      EXPECT_EQ(bytes.error(), c.message) << c.what;
    }
  }
}

// A feed that is not text at all: the error names the fault without a raw byte of the answer.
TEST_F(Updater, AGarbageFeedIsReportedWithoutItsRawBytes) {
  std::string garbage("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  garbage += std::string(40000, '\xff');
  write_file(dir_->file("garbage"), garbage);
  server_->set_routes({{"/feed.json", {{"file", dir_->file("garbage")}}}});
  auto found = check_with({"/feed.json"});
  ASSERT_FALSE(found.ok());
  const std::string& e = found.error();
  EXPECT_EQ(e.rfind("the updater response is not valid JSON: ", 0), 0u) << e;
  EXPECT_NE(e.find("\\x89"), std::string::npos) << e;
  EXPECT_LT(e.size(), 400u);
  for (char c : e) EXPECT_TRUE(c >= 0x20 && c <= 0x7e) << e;
}

TEST_F(Updater, AnInstallerThatCannotStartIsReported) {
  TempDir tmp;
  std::string junk(4096, '\x7f');  // signed, but no executable format
  write_file(tmp.file("junk"), junk);
  auto signature = key_->sign(tmp.file("junk"));
  server_->set_routes({{"/feed.json", {{"body", feed("2.0.0", "/junk", signature).dump()}}},
                       {"/junk", {{"file", tmp.file("junk")}}}});
  auto found = check_with({"/feed.json"});
  ASSERT_TRUE(found.ok() && found->has_value());
  auto bytes = download(**found);
  ASSERT_TRUE(bytes.ok()) << bytes.error();
  auto st = install(**found, *bytes);
  ASSERT_FALSE(st.ok());
  EXPECT_NE(st.error().find("could not start the installer"), std::string::npos) << st.error();
  EXPECT_NE(st.error().find("Exec format error"), std::string::npos) << st.error();
}

}  // namespace
}  // namespace pellora::platform::updater
