// The updater facility's install on Windows, under Wine: the verified installer goes to a new file
// with an unpredictable name in the user's temporary folder, is started with the mode's arguments,
// and the process then ends with status 0. A stand-in installer records what it was started as.
#include <windows.h>

#include <gtest/gtest.h>
#include <sodium.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "base/wide_text.h"
#include "platform/updater/installer_command.h"
#include "platform/updater/launch.h"

namespace pellora::platform::updater {
namespace {

using base::to_utf8;
using base::to_wide;

std::string base64(const std::string& bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating zero
  return out;
}

// A minisign key made for the run, and signatures in the feed's form (prehashed, "ED").
struct TestKey {
  unsigned char public_key[crypto_sign_PUBLICKEYBYTES];
  unsigned char secret_key[crypto_sign_SECRETKEYBYTES];
  std::string key_id = std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8);

  TestKey() { crypto_sign_keypair(public_key, secret_key); }

  std::string setting() const {
    std::string file =
        "untrusted comment: test key\n" +
        base64("Ed" + key_id +
               std::string(reinterpret_cast<const char*>(public_key), sizeof public_key)) +
        "\n";
    return base64(file);
  }

  std::string signature(const std::string& data) const {
    unsigned char hash[64];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(data.data()),
                       data.size(), nullptr, 0);
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, hash, sizeof hash, secret_key);
    std::string sig_text(reinterpret_cast<const char*>(sig), sizeof sig);
    const std::string trusted = "test release";
    std::string signed_part = sig_text + trusted;
    unsigned char global[crypto_sign_BYTES];
    crypto_sign_detached(global, nullptr,
                         reinterpret_cast<const unsigned char*>(signed_part.data()),
                         signed_part.size(), secret_key);
    std::string file = "untrusted comment: test signature\n" + base64("ED" + key_id + sig_text) +
                       "\ntrusted comment: " + trusted + "\n" +
                       base64(std::string(reinterpret_cast<const char*>(global), sizeof global)) +
                       "\n";
    return base64(file);
  }
};

std::string read_bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// Runs the driver and returns its exit status. Once, in CI, Wine failed to start the driver right
// after its previous run had ended (not seen again in many runs): a failed start is told with its
// error and tried again, so that only a start that keeps failing fails the test.
DWORD run_driver(const std::vector<std::string>& args) {
  InstallerCommand command{PELLORA_INSTALL_DRIVER, args};
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  bool started = false;
  for (int attempt = 1; attempt <= 3 && !started; ++attempt) {
    std::wstring line = to_wide(windows_command_line(command));
    started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &startup, &process);
    if (!started) {
      std::fprintf(stderr, "starting the driver failed (attempt %d): error %lu\n", attempt,
                   GetLastError());
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
  }
  if (!started) return 0xDEAD;
  WaitForSingleObject(process.hProcess, 60000);
  DWORD status = 0xDEAD;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return status;
}

std::string wait_for(const std::filesystem::path& file) {
  for (int i = 0; i < 300 && !std::filesystem::exists(file); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return read_bytes(file);
}

class Install : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GE(sodium_init(), 0);
    wchar_t temp[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, temp);
    temp_ = std::filesystem::path(temp);
    marker_ = temp_ / ("pellora-install-test-" + std::to_string(GetCurrentProcessId()) + ".txt");
    std::filesystem::remove(marker_);
    SetEnvironmentVariableW(L"PELLORA_TEST_MARKER", marker_.wstring().c_str());
    installer_ = read_bytes(PELLORA_INSTALLER_PROBE);
    ASSERT_FALSE(installer_.empty());
    installer_file_ = temp_ / "pellora-install-test-probe.exe";
    std::ofstream(installer_file_, std::ios::binary) << installer_;
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove(marker_, ec);
    std::filesystem::remove(installer_file_, ec);
  }

  TestKey key_;
  std::filesystem::path temp_, marker_, installer_file_;
  std::string installer_;
};

TEST_F(Install, StartsTheVerifiedInstallerFromANewTemporaryFileAndEndsWithStatusZero) {
  const std::pair<std::string, std::vector<std::string>> modes[] = {
      {"passive", {"/PASSIVE"}}, {"quiet", {"/S"}}, {"basicUi", {}}};
  for (const auto& [mode, expected_args] : modes) {
    std::filesystem::remove(marker_);
    EXPECT_EQ(
        run_driver({installer_file_.string(), key_.setting(), key_.signature(installer_), mode}),
        0u)
        << mode;
    auto lines = lines_of(wait_for(marker_));
    ASSERT_FALSE(lines.empty()) << mode << ": the installer did not run";
    std::filesystem::path started(lines[0]);
    EXPECT_EQ(_wcsicmp(started.parent_path().wstring().c_str(),
                       temp_.parent_path().wstring().c_str()),  // temp_ ends with a separator
              0)
        << lines[0];
    EXPECT_TRUE(std::regex_match(started.filename().string(),
                                 std::regex("pellora-update-[0-9a-f]{32}\\.exe")))
        << lines[0];
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), expected_args) << mode;
    EXPECT_EQ(read_bytes(started), installer_);  // exactly the verified bytes
  }
}

TEST_F(Install, ABadSignatureStartsNothing) {
  EXPECT_EQ(run_driver({installer_file_.string(), key_.setting(), key_.signature("other bytes"),
                        "passive"}),
            10u);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_FALSE(std::filesystem::exists(marker_));
}

// Leftovers of earlier updates go at the next start; only names this updater writes, and never a
// file still in use (an installer that is still running).
TEST(LeftoverInstallers, OnlyTheUpdatersOwnNamesGoAndFilesInUseStay) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("leftovers-" + std::to_string(GetCurrentProcessId()));
  std::filesystem::create_directories(folder);
  wchar_t previous[MAX_PATH] = L"";
  const bool had_tmp = GetEnvironmentVariableW(L"TMP", previous, MAX_PATH) > 0;
  SetEnvironmentVariableW(L"TMP", (folder.wstring() + L"\\").c_str());
  const std::string hex = "0123456789abcdef0123456789abcdef";
  const std::vector<std::string> removed = {"pellora-update-" + hex + ".exe",
                                            "pellora-update-" + hex + ".msi"};
  const std::vector<std::string> kept = {
      "pellora-update-" + hex.substr(1) + ".exe",         // too short
      "pellora-update-" + std::string(32, 'G') + ".exe",  // not hex
      "pellora-update-" + hex + ".exe.txt", "pellora-update-" + hex + ".bat", "notes.txt"};
  const std::string running = "pellora-update-fedcba9876543210fedcba9876543210.exe";
  for (const auto& names : {removed, kept, std::vector<std::string>{running}}) {
    for (const auto& name : names) std::ofstream(folder / name) << "x";
  }
  HANDLE in_use = CreateFileW((folder / running).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(in_use, INVALID_HANDLE_VALUE);

  EXPECT_EQ(remove_leftover_installers(), removed.size());
  for (const auto& name : removed) EXPECT_FALSE(std::filesystem::exists(folder / name)) << name;
  for (const auto& name : kept) EXPECT_TRUE(std::filesystem::exists(folder / name)) << name;
  EXPECT_TRUE(std::filesystem::exists(folder / running));

  CloseHandle(in_use);
  SetEnvironmentVariableW(L"TMP", had_tmp ? previous : nullptr);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace pellora::platform::updater
