#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "feed_fixture.h"

extern char** environ;

namespace pellora::testing {
namespace {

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

FeedServer::FeedServer() : own_dir_(std::make_unique<TempDir>()), dir_(own_dir_->path()) {
  int out[2];
  if (pipe(out) != 0) die("pipe");
  std::vector<std::string> args = {
      "python3", std::string(PELLORA_UPDATER_FIXTURES) + "/feed_server.py", "--workdir", dir_};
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
  ca_file_ = own_dir_->file("ca.pem");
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
