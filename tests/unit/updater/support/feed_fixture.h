#pragma once
// Test support for the updater: a loopback HTTPS feed server with a per-run test authority
// (tests/fixtures/updater/feed_server.py), minisign keys made per run with the `minisign` command,
// and small file helpers.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace pellora::testing {

// Runs a program with arguments (no shell) and returns its exit status, -1 if it did not start.
int run_program(const std::vector<std::string>& argv);

std::string read_file(const std::string& path);
void write_file(const std::string& path, std::string_view bytes);
std::string to_base64(std::string_view bytes);
std::string decode_base64_text(std::string_view text);

// A fresh folder under $TMPDIR or /tmp, removed with its contents on destruction.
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
  // Starts the server in its own folder; aborts the test program when it cannot start.
  FeedServer();
  ~FeedServer();
  FeedServer(const FeedServer&) = delete;
  FeedServer& operator=(const FeedServer&) = delete;

  const std::string& ca_file() const { return ca_file_; }
  int port() const { return port_; }
  // "https://127.0.0.1:<port>" + target
  std::string url(std::string_view target) const;
  // Replaces the routes (see feed_server.py) and empties the request log.
  void set_routes(const nlohmann::json& routes);
  // The requests received since the last set_routes, each {"target", "accept"}.
  std::vector<nlohmann::json> requests() const;
  const std::string& dir() const { return dir_.path(); }

 private:
  TempDir dir_;
  pid_t pid_ = -1;
  int port_ = 0;
  std::string ca_file_;
};

// A throwaway minisign key pair made with `minisign -G -W`.
struct SigningKey {
  std::string public_file, secret_file;
  std::string pubkey_setting;  // base64 of the public-key file, as the configuration holds it

  static SigningKey generate(const std::string& dir, const std::string& name);
  // Signs the file with `minisign -S` and returns the base64 text of the signature file.
  std::string sign(const std::string& file, const std::string& trusted_comment = "test release",
                   bool legacy = false) const;
};

}  // namespace pellora::testing
