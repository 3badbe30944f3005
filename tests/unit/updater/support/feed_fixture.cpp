#include "feed_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sodium.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace pellora::testing {
namespace {

[[noreturn]] void die(const std::string& why) {
  std::fprintf(stderr, "test fixture: %s\n", why.c_str());
  std::abort();
}

std::vector<char*> argv_of(std::vector<std::string>& args) {
  std::vector<char*> v;
  for (auto& a : args) v.push_back(a.data());
  v.push_back(nullptr);
  return v;
}

}  // namespace

int run_program(const std::vector<std::string>& argv) {
  std::vector<std::string> args(argv);
  auto v = argv_of(args);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int rc = posix_spawnp(&pid, v[0], &actions, nullptr, v.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) die("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::string& path, std::string_view bytes) {
  std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) die("cannot write " + path);
  }
  std::filesystem::rename(tmp, path);  // readers never see a half-written file
}

std::string to_base64(std::string_view bytes) {
  if (sodium_init() < 0) die("libsodium");
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

std::string decode_base64_text(std::string_view text) {
  if (sodium_init() < 0) die("libsodium");
  std::string out(text.size(), '\0');
  std::size_t len = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &len, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    die("invalid base64 in a test");
  out.resize(len);
  return out;
}

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/pellora-test-XXXXXX";
  if (!mkdtemp(pattern.data())) die("cannot make a temporary folder");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

FeedServer::FeedServer() {
  int out[2];
  if (pipe(out) != 0) die("pipe");
  std::vector<std::string> args = {"python3",
                                   std::string(PELLORA_UPDATER_FIXTURES) + "/feed_server.py",
                                   "--workdir", dir_.path()};
  auto v = argv_of(args);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  int rc = posix_spawnp(&pid_, "python3", &actions, nullptr, v.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (rc != 0) die("cannot start the feed server");
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  close(out[0]);
  if (line.rfind("PORT ", 0) != 0) die("the feed server did not start: " + line);
  port_ = std::atoi(line.c_str() + 5);
  ca_file_ = dir_.file("ca.pem");
}

FeedServer::~FeedServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status;
    waitpid(pid_, &status, 0);
  }
}

std::string FeedServer::url(std::string_view target) const {
  return "https://127.0.0.1:" + std::to_string(port_) + std::string(target);
}

void FeedServer::set_routes(const nlohmann::json& routes) {
  write_file(dir_.file("routes.json"), routes.dump());
  std::error_code ec;
  std::filesystem::remove(dir_.file("requests.log"), ec);
}

std::vector<nlohmann::json> FeedServer::requests() const {
  std::vector<nlohmann::json> out;
  std::ifstream in(dir_.file("requests.log"));
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(nlohmann::json::parse(line));
  return out;
}

SigningKey SigningKey::generate(const std::string& dir, const std::string& name) {
  SigningKey k;
  k.public_file = dir + "/" + name + ".pub";
  k.secret_file = dir + "/" + name + ".key";
  if (run_program({"minisign", "-G", "-f", "-W", "-p", k.public_file, "-s", k.secret_file}) != 0)
    die("minisign could not make a key pair");
  k.pubkey_setting = to_base64(read_file(k.public_file));
  return k;
}

std::string SigningKey::sign(const std::string& file, const std::string& trusted_comment,
                             bool legacy) const {
  std::string sig = file + ".minisig";
  std::vector<std::string> args = {"minisign", "-S", "-s", secret_file, "-m",
                                   file,       "-x", sig,  "-t",        trusted_comment};
  if (legacy) args.push_back("-l");
  if (run_program(args) != 0) die("minisign could not sign " + file);
  return to_base64(read_file(sig));
}

}  // namespace pellora::testing
