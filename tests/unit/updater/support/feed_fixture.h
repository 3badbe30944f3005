#pragma once
// Test support for the updater: a loopback HTTPS feed server with a per-run test authority
// (tests/fixtures/updater/feed_server.py), minisign keys made per run with the `minisign` command,
// and small file helpers.
//
// A Windows test program under Wine can neither read a Unix child's output nor wait for it, nor
// run the `minisign` command: there the server is the one ctest starts around the test (its folder
// named by PELLORA_FEED_SERVER_DIR), and the key and signatures are the ones the build made
// (for the self-update tests: tests/fixtures/qel_update/make_signed_installers.py; their folder
// named by PELLORA_SIGNED_FILES_DIR).
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace pellora::testing {

// Writes the reason to the standard error stream and aborts the test program.
[[noreturn]] void die(const std::string& why);

// Runs a program with arguments (no shell) and returns its exit status, -1 if it did not start
// (Linux only).
int run_program(const std::vector<std::string>& argv);

std::string read_file(const std::string& path);
void write_file(const std::string& path, std::string_view bytes);
std::string to_base64(std::string_view bytes);
std::string decode_base64_text(std::string_view text);

// A fresh folder under $TMPDIR or /tmp, removed with its contents on destruction. On Windows it is
// under PELLORA_TEST_TMPDIR, a folder that the loopback server, a Unix program, reads by the same
// name, so its files can be served.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

class FeedServer {
 public:
  // Starts the server in its own folder (on Windows: finds the running one and adds its authority
  // to the user's trusted roots); aborts the test program when it cannot.
  FeedServer();
  ~FeedServer();
  FeedServer(const FeedServer&) = delete;
  FeedServer& operator=(const FeedServer&) = delete;

  const std::string& ca_file() const { return ca_file_; }
  int port() const { return port_; }
  // "https://127.0.0.1:<port>" + target; on Windows "https://localhost:<port>" + target, since
  // Wine matches no IP-address name of a certificate.
  std::string url(std::string_view target) const;
  // Replaces the routes (see feed_server.py) and empties the request log.
  void set_routes(const nlohmann::json& routes);
  // The requests received since the last set_routes, each {"target", "accept"}.
  std::vector<nlohmann::json> requests() const;
  const std::string& dir() const { return dir_; }

 private:
  std::unique_ptr<TempDir> own_dir_;  // when this program started the server
  std::string dir_;
  pid_t pid_ = -1;
  int port_ = 0;
  std::string ca_file_;
};

// The trusted comment the release tool writes, for a release of this version under every platform
// key the tests' feeds use (Linux and Windows).
inline std::string release_comment(const std::string& version) {
  return "version:" + version +
         " platform:linux-x86_64-bin,linux-x86_64,windows-x86_64-nsis,windows-x86_64 file:installer";
}

// A throwaway minisign key pair made with `minisign -G -W`. On Windows: the key pair of that name
// the build made, and sign() answers with the build's signature of a file of the same name, after
// checking that the build signed the same bytes.
struct SigningKey {
  std::string public_file, secret_file;
  std::string pubkey_setting;  // base64 of the public-key file, as the configuration holds it

  static SigningKey generate(const std::string& dir, const std::string& name);
  // Signs the file with `minisign -S` and returns the base64 text of the signature file.
  std::string sign(const std::string& file,
                   const std::string& trusted_comment = release_comment("2.0.0"),
                   bool legacy = false) const;
};

}  // namespace pellora::testing
