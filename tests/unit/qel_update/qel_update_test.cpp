// The update pass, the loop, the status command and the exit step, on the in-memory facility,
// against a real loopback HTTPS feed with installers signed by the minisign command.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "memory_platform.h"
#include "qel_update/feed_override.h"
#include "qel_update/install_on_exit.h"
#include "qel_update/ready.h"
#include "qel_update/status_command.h"
#include "qel_update/update_task.h"
#include "support/feed_fixture.h"
#include "system_facts.h"
#include "url/percent_encoding.h"

namespace pellora::qel_update {
namespace {

using nlohmann::json;
using pellora::testing::FeedServer;
using pellora::testing::read_file;
using pellora::testing::SigningKey;
using pellora::testing::TempDir;
using pellora::testing::write_file;
namespace memory = platform::memory;

class QelUpdate : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new FeedServer;
    dir_ = new TempDir;
    key_ = new SigningKey(SigningKey::generate(dir_->path(), "release"));
    for (const char* v : {"2.0.0", "3.0.0"}) {
      write_file(dir_->file(std::string("installer-") + v),
                 std::string("#!/bin/sh\nprintf '%s %s\\n' ") + v +
                     " \"$*\" >> \"$PELLORA_TEST_MARKER\"\n");
      (*signatures_())[v] = key_->sign(dir_->file(std::string("installer-") + v),
                                       pellora::testing::release_comment(v));
    }
    write_file(dir_->file("installer-junk"), std::string(2048, '\x7f'));
    (*signatures_())["junk"] = key_->sign(dir_->file("installer-junk"));
  }
  static void TearDownTestSuite() {
    delete key_;
    delete dir_;
    delete server_;
  }
  static std::map<std::string, std::string>* signatures_() {
    static std::map<std::string, std::string> s;
    return &s;
  }

  void SetUp() override {
    app_ = &memory::make_app(platform::ShellConfig{});
    app_->version = "1.0.1";
    app_->registered.updater_section =
        nlohmann::ordered_json{{"endpoints", {server_->url("/configured.json")}},
                               {"pubkey", key_->pubkey_setting},
                               {"windows", {{"installMode", "passive"}}}};
    platform::state(*app_).manage(std::make_shared<Ready>());
    // The main window's page listens for the announcements, as the application's page does.
    platform::WindowBuilder main;
    main.entry.label = "main";
    ASSERT_TRUE(platform::build_window(*app_, std::move(main)));
    app_->bridge->hub->listen("qel-update", 1, "main", "main", "pellora://localhost");
    seams_.read_feed_variable = [this] { return feed_variable_; };
    seams_.adjust_settings = [](platform::updater::UpdaterSettings& s) {
      s.ca_file = server_->ca_file();
    };
    seams_.write_line = [this](std::string_view line) { lines_.emplace_back(line); };
  }

  // The configured feed announces `version` with the installer of `installer` ("2.0.0", ...).
  static json release(const std::string& version, const std::string& installer) {
    return {{"version", version},
            {"url", server_->url("/installer-" + installer)},
            {"signature", signatures_()->at(installer)}};
  }
  static void serve(const json& document, json installer_route = nullptr,
                    const std::string& installer = "") {
    json routes = {{"/configured.json", {{"body", document.dump()}}}};
    if (!installer.empty())
      routes["/installer-" + installer] = installer_route.is_null()
                                              ? json{{"file", dir_->file("installer-" + installer)}}
                                              : installer_route;
    server_->set_routes(routes);
  }
  static std::vector<std::string> targets() {
    std::vector<std::string> out;
    for (const auto& r : server_->requests()) out.push_back(r["target"]);
    return out;
  }
  Status pass() { return check_and_download(*app_, seams_); }
  std::string status() { return to_json_text(qel_update_status(*app_)); }
  // The payloads of the "qel-update" events the main window's page has received so far: each
  // delivery is a script that hands the page's listener its message, whose last member is the
  // payload.
  std::vector<std::string> announced() {
    memory::run_tasks(*app_);
    std::vector<std::string> payloads;
    for (const auto& [webview, script] : memory::record(*app_).page_scripts) {
      EXPECT_EQ(webview, "main");
      EXPECT_NE(script.find(R"("event":"qel-update")"), std::string::npos) << script;
      const std::string member = R"("payload":)";
      const std::size_t from = script.find(member) + member.size();
      payloads.push_back(script.substr(from, script.rfind("});})();") - from));
    }
    return payloads;
  }
  std::string pending_bytes() {
    auto ready = platform::state(*app_).try_get<Ready>();
    std::lock_guard lock(ready->mutex);
    return ready->pending ? std::string(ready->pending->bytes.begin(), ready->pending->bytes.end())
                          : "";
  }

  static FeedServer* server_;
  static TempDir* dir_;
  static SigningKey* key_;
  platform::App* app_ = nullptr;
  PassSeams seams_;
  std::optional<std::string> feed_variable_;
  std::vector<std::string> lines_;
};
FeedServer* QelUpdate::server_;
TempDir* QelUpdate::dir_;
SigningKey* QelUpdate::key_;

const char* NONE = R"({"state":"none","version":null})";

TEST_F(QelUpdate, ANewerReleaseIsDownloadedOnceLoggedAndAnnounced) {
  EXPECT_EQ(status(), NONE);
  serve(release("2.0.0", "2.0.0"), nullptr, "2.0.0");
  ASSERT_TRUE(pass().ok());
  EXPECT_EQ(lines_, (std::vector<std::string>{"qel-update: 2.0.0 downloaded, installs on quit"}));
  EXPECT_EQ(announced(), std::vector<std::string>{R"({"state":"ready","version":"2.0.0"})"});
  EXPECT_EQ(status(), R"({"state":"ready","version":"2.0.0"})");
  EXPECT_EQ(status(), R"({"state":"ready","version":"2.0.0"})");  // asking does not consume it
  EXPECT_EQ(pending_bytes(), read_file(dir_->file("installer-2.0.0")));

  // The same version again: the feed is read, the installer is not fetched, nothing is said.
  serve(release("2.0.0", "2.0.0"), nullptr, "2.0.0");
  ASSERT_TRUE(pass().ok());
  EXPECT_EQ(targets(), (std::vector<std::string>{"/configured.json"}));
  EXPECT_EQ(lines_.size(), 1u);
  EXPECT_EQ(announced().size(), 1u);
}

TEST_F(QelUpdate, AnEqualOrOlderReleaseProducesNothing) {
  for (const char* version : {"1.0.1", "1.0.0", "1.0.1-beta"}) {
    serve(release(version, "2.0.0"), nullptr, "2.0.0");
    ASSERT_TRUE(pass().ok()) << version;
    EXPECT_EQ(targets(), (std::vector<std::string>{"/configured.json"})) << version;
  }
  EXPECT_TRUE(lines_.empty());
  EXPECT_TRUE(announced().empty());
  EXPECT_EQ(status(), NONE);
}

TEST_F(QelUpdate, ADifferentNewerReleaseReplacesThePendingOne) {
  serve(release("2.0.0", "2.0.0"), nullptr, "2.0.0");
  ASSERT_TRUE(pass().ok());
  serve(release("3.0.0", "3.0.0"), nullptr, "3.0.0");
  ASSERT_TRUE(pass().ok());
  EXPECT_EQ(lines_, (std::vector<std::string>{"qel-update: 2.0.0 downloaded, installs on quit",
                                              "qel-update: 3.0.0 downloaded, installs on quit"}));
  EXPECT_EQ(announced(), (std::vector<std::string>{R"({"state":"ready","version":"2.0.0"})",
                                                   R"({"state":"ready","version":"3.0.0"})"}));
  EXPECT_EQ(status(), R"({"state":"ready","version":"3.0.0"})");
  EXPECT_EQ(pending_bytes(), read_file(dir_->file("installer-3.0.0")));
}

// The status command is never kept waiting by a download: the pass does not hold the lock while
// the installer is on its way.
TEST_F(QelUpdate, TheLockIsFreeWhileTheInstallerDownloads) {
  serve(release("2.0.0", "2.0.0"), {{"file", dir_->file("installer-2.0.0")}, {"stall", 2}},
        "2.0.0");
  auto running = std::async(std::launch::async, [this] { return pass(); });
  bool installer_requested = false;
  for (int i = 0; i < 200 && !installer_requested; ++i) {
    for (const auto& r : server_->requests())
      installer_requested |= r["target"] == "/installer-2.0.0";
    if (!installer_requested) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(installer_requested);
  auto ready = platform::state(*app_).try_get<Ready>();
  bool free_now = ready->mutex.try_lock();
  if (free_now) ready->mutex.unlock();
  EXPECT_TRUE(free_now);
  EXPECT_EQ(status(), NONE);
  ASSERT_TRUE(running.get().ok());
  EXPECT_EQ(status(), R"({"state":"ready","version":"2.0.0"})");
}

// Every refused download, whether refused by status, signature, size or time, leaves the earlier
// pending update as it was.
TEST_F(QelUpdate, AFailedDownloadKeepsTheEarlierPendingUpdate) {
  serve(release("2.0.0", "2.0.0"), nullptr, "2.0.0");
  ASSERT_TRUE(pass().ok());
  seams_.adjust_settings = [](platform::updater::UpdaterSettings& s) {
    s.ca_file = server_->ca_file();
    s.max_installer_bytes = 1 << 20;
    s.installer_deadline = std::chrono::seconds(2);
  };
  const std::string failed = "the request to " + server_->url("/installer-3.0.0") + " failed: ";
  const std::pair<json, std::string> failures[] = {
      {{{"status", 404}}, "Download request failed with status: 404 Not Found"},
      // 3.0.0's signature over 2.0.0's installer
      {{{"file", dir_->file("installer-2.0.0")}},
       "the signature does not match the downloaded data"},
      {{{"endless", true}}, failed + "the answer is larger than 1 MiB"},
      {{{"file", dir_->file("installer-3.0.0")}, {"content_length", 4294967296LL}},
       failed + "the answer announces 4294967296 bytes, more than 1 MiB"},
      {{{"file", dir_->file("installer-3.0.0")}, {"drip", 0.5}},
       failed + "no complete answer within 2 seconds"},
  };
  for (const auto& [route, message] : failures) {
    serve(release("3.0.0", "3.0.0"), route, "3.0.0");
    auto result = pass();
    ASSERT_FALSE(result.ok()) << route;
    EXPECT_EQ(result.error(), message);
    EXPECT_EQ(status(), R"({"state":"ready","version":"2.0.0"})") << route;
  }
  EXPECT_EQ(pending_bytes(), read_file(dir_->file("installer-2.0.0")));
  EXPECT_EQ(lines_.size(), 1u);  // the failure lines are the loop's
  EXPECT_EQ(announced().size(), 1u);
}

// A feed can be changed by whoever holds its storage, the signatures in it cannot: a genuine signed
// installer announced as another release than the one it was signed as is refused, with one line
// naming both versions, and what was pending stays.
TEST_F(QelUpdate, AnInstallerAnnouncedAsAnotherReleaseIsRefusedWithOneLine) {
  serve(release("2.0.0", "2.0.0"), nullptr, "2.0.0");
  ASSERT_TRUE(pass().ok());
  lines_.clear();
  LoopSeams loop;
  loop.pass = [&](platform::App& app) { return check_and_download(app, seams_); };
  loop.sleep = [](std::chrono::seconds) { return false; };
  loop.write_line = seams_.write_line;
  for (const char* announced : {"9.9.9", "3.0.0"}) {
    serve(release(announced, "2.0.0"), nullptr, "2.0.0");
    run_update_loop(*app_, loop);
  }
  EXPECT_EQ(lines_,
            (std::vector<std::string>{
                "qel-update: check failed: the installer's signature is for version 2.0.0, but "
                "the feed announces 9.9.9",
                "qel-update: check failed: the installer's signature is for version 2.0.0, but "
                "the feed announces 3.0.0"}));
  EXPECT_EQ(announced().size(), 1u);
  EXPECT_EQ(status(), R"({"state":"ready","version":"2.0.0"})");
}

// The loop's line for a feed of raw binary bytes is one line of printable text.
TEST_F(QelUpdate, AGarbageFeedMakesOnePrintableFailureLine) {
  std::string garbage("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\x1b[2J", 20);
  write_file(dir_->file("garbage"), garbage);
  server_->set_routes({{"/configured.json", {{"file", dir_->file("garbage")}}}});
  LoopSeams loop;
  loop.pass = [&](platform::App& app) { return check_and_download(app, seams_); };
  loop.sleep = [](std::chrono::seconds) { return false; };
  loop.write_line = seams_.write_line;
  run_update_loop(*app_, loop);
  ASSERT_EQ(lines_.size(), 1u);
  const std::string& line = lines_[0];
  EXPECT_EQ(line.rfind("qel-update: check failed: the updater response is not valid JSON: ", 0), 0u)
      << line;
  for (char c : line) EXPECT_TRUE(c >= 0x20 && c <= 0x7e) << line;
  EXPECT_EQ(status(), NONE);
}

TEST_F(QelUpdate, FeedVariableSelectsTheFeed) {
  auto relative = url::parse("feed.json");
  ASSERT_FALSE(relative.ok());
  std::string plain_http = server_->url("/override.json");
  plain_http.replace(0, std::string_view("https").size(), "http");
  struct Case {
    const char* what;
    std::optional<std::string> value;
    std::string asked;  // the feed target requested; empty when the pass fails first
    std::string error;  // empty: success
  };
  const Case cases[] = {
      {"unset", std::nullopt, "/configured.json", ""},
      {"empty", "", "/configured.json", ""},
      {"not UTF-8", server_->url("/over\xff.json"), "/configured.json", ""},
      {"overlong UTF-8", server_->url("/\xc0\xaf"), "/configured.json", ""},
      {"absolute https", server_->url("/override.json"), "/override.json", ""},
      {"blanks around", " \t " + server_->url("/override.json") + " \n", "/override.json", ""},
      {"relative", "feed.json", "", "QEL_UPDATE_FEED: " + relative.error()},
      {"http", plain_http, "",
       "The configured updater endpoint must use a secure protocol like `https`."},
  };
  for (const auto& c : cases) {
    server_->set_routes(
        {{"/configured.json", {{"status", 204}}}, {"/override.json", {{"status", 204}}}});
    feed_variable_ = c.value;
    auto result = pass();
    if (c.error.empty()) {
      EXPECT_TRUE(result.ok()) << c.what << ": " << result.error();
    } else {
      ASSERT_FALSE(result.ok()) << c.what;
      EXPECT_EQ(result.error(), c.error) << c.what;
    }
    EXPECT_EQ(targets(),
              c.asked.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.asked})
        << c.what;
  }
}

TEST(FeedOverride, Utf8Validity) {
  EXPECT_TRUE(url::utf8_is_valid("https://h\xc3\xa9.example/\xe2\x82\xac/\xf0\x9f\x98\x80"));
  for (const char* bad : {"\x80", "\xc3", "\xc0\x80", "\xe0\x80\xaf", "\xed\xa0\x80",
                          "\xf4\x90\x80\x80", "\xf5\x80\x80\x80", "\xe2\x82"})
    EXPECT_FALSE(url::utf8_is_valid(bad)) << bad;
}

TEST_F(QelUpdate, AFailedPassIsReportedByTheLoopWhichThenSleepsTheFullInterval) {
  feed_variable_ = "feed.json";
  std::vector<std::string> order;
  LoopSeams loop;
  loop.pass = [&](platform::App& app) {
    order.push_back("pass");
    return check_and_download(app, seams_);
  };
  loop.sleep = [&](std::chrono::seconds s) {
    order.push_back("sleep " + std::to_string(s.count()));
    return order.size() < 4;
  };
  loop.write_line = [&](std::string_view line) {
    order.emplace_back(line);
    lines_.emplace_back(line);
  };
  run_update_loop(*app_, loop);
  auto relative = url::parse("feed.json");
  std::string failed = "qel-update: check failed: QEL_UPDATE_FEED: " + relative.error();
  EXPECT_EQ(order, (std::vector<std::string>{"pass", failed, "sleep 21600", "pass", failed,
                                             "sleep 21600"}));
}

TEST_F(QelUpdate, StartRegistersReadyOnceAndRunsTheFirstPassAtOnceOnItsOwnThread) {
  auto& app = memory::make_app(platform::ShellConfig{});
  auto first = std::make_shared<Ready>();
  EXPECT_TRUE(platform::state(app).manage(first));
  std::promise<std::string> thread_name;
  LoopSeams loop;
  loop.pass = [&](platform::App&) {
    thread_name.set_value(test_system::current_thread_name());
    return ok();
  };
  loop.sleep = [](std::chrono::seconds) { return false; };
  start_update_task(app, loop);
  auto name = thread_name.get_future();
  ASSERT_EQ(name.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(name.get(), "qel-update");
  EXPECT_EQ(platform::state(app).try_get<Ready>(), first);  // the first registration stays
}

TEST_F(QelUpdate, TheCommandAnswersOnlyItsExactName) {
  const platform::CommandTable table = commands();
  ASSERT_EQ(table.size(), 1u);
  const auto status = table.find("qel_update_status");
  ASSERT_NE(status, table.end());
  auto answer = status->second(*app_, json{{"ignored", true}});
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(answer->dump(), NONE);
  serve(release("2.0.0", "2.0.0"), nullptr, "2.0.0");
  ASSERT_TRUE(pass().ok());
  answer = status->second(*app_, json());
  EXPECT_EQ(answer->dump(), R"({"state":"ready","version":"2.0.0"})");
  for (const char* other : {"QEL_UPDATE_STATUS", "qel_update_status ", "qel_update_statu", ""})
    EXPECT_FALSE(table.contains(other)) << other;
}

TEST(QelUpdateStatus, WithoutReadyTheAnswerIsNoneAndTheExitDoesNothing) {
  auto& app = memory::make_app(platform::ShellConfig{});
  EXPECT_EQ(to_json_text(qel_update_status(app)), NONE);
  int installs = 0;
  std::vector<std::string> lines;
  install_on_exit(
      app, [&](const auto&, auto) { return ++installs, ok(); },
      [&](std::string_view l) { lines.emplace_back(l); });
  EXPECT_EQ(installs, 0);
  EXPECT_TRUE(lines.empty());
}

TEST_F(QelUpdate, ExitInstallsThePendingUpdateOnceWithTheLockHeld) {
  // Nothing pending: no install, no line.
  int installs = 0;
  auto counting = [&](const platform::updater::Update&, std::span<const std::uint8_t>) {
    return ++installs, ok();
  };
  install_on_exit(*app_, counting, seams_.write_line);
  EXPECT_EQ(installs, 0);
  EXPECT_TRUE(lines_.empty());

  serve(release("2.0.0", "2.0.0"), nullptr, "2.0.0");
  ASSERT_TRUE(pass().ok());
  lines_.clear();
  auto ready = platform::state(*app_).try_get<Ready>();
  bool lock_was_held = false;
  std::string version_seen;
  install_on_exit(
      *app_,
      [&](const platform::updater::Update& update, std::span<const std::uint8_t> bytes) {
        // Another thread (the update thread, the status command) cannot take the lock now.
        lock_was_held = !std::async(std::launch::async, [&] {
                           bool got = ready->mutex.try_lock();
                           if (got) ready->mutex.unlock();
                           return got;
                         }).get();
        version_seen = update.version;
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
                  read_file(dir_->file("installer-2.0.0")));
        return ++installs, ok();
      },
      seams_.write_line);
  EXPECT_TRUE(lock_was_held);
  EXPECT_EQ(installs, 1);
  EXPECT_EQ(version_seen, "2.0.0");
  EXPECT_EQ(lines_, (std::vector<std::string>{"qel-update: 2.0.0 installed"}));
  EXPECT_EQ(status(), NONE);
  install_on_exit(*app_, counting, seams_.write_line);  // taken out: a second exit does nothing
  EXPECT_EQ(installs, 1);
  EXPECT_EQ(lines_.size(), 1u);
}

// The program's own exit step, with the real facility and the standard error stream.
TEST_F(QelUpdate, TheRealInstallerStartsOnExitWithTheInstallMode) {
  if (std::string_view(PELLORA_OS_WORD) == "windows")
    GTEST_SKIP() << "on Windows a started installer ends the program that starts it; "
                    "updater_install_windows_test checks that with a driver program";
  TempDir tmp;
  std::string marker = tmp.file("ran");
  test_system::set_environment_variable("PELLORA_TEST_MARKER", marker);
  serve(release("2.0.0", "2.0.0"), nullptr, "2.0.0");
  ASSERT_TRUE(pass().ok());
  ::testing::internal::CaptureStderr();
  install_on_exit(*app_);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "qel-update: 2.0.0 installed\n");
  for (int i = 0; i < 100 && !std::filesystem::exists(marker); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(read_file(marker), "2.0.0 --passive\n");
}

TEST_F(QelUpdate, AnInstallerThatCannotStartWritesExactlyOneFailureLine) {
  serve(release("2.0.0", "junk"), nullptr, "junk");
  ASSERT_TRUE(pass().ok());
  ::testing::internal::CaptureStderr();
  install_on_exit(*app_);
  install_on_exit(*app_);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "qel-update: install failed: could not start the installer: " +
                     test_system::unknown_program_format_text() + "\n");
  EXPECT_EQ(status(), NONE);
}

}  // namespace
}  // namespace pellora::qel_update
