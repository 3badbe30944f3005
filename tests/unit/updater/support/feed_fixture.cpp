#include "feed_fixture.h"

#include <sodium.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace pellora::testing {

[[noreturn]] void die(const std::string& why) {
  std::fprintf(stderr, "test fixture: %s\n", why.c_str());
  std::abort();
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

void FeedServer::set_routes(const nlohmann::json& routes) {
  write_file(dir_ + "/routes.json", routes.dump());
  std::error_code ec;
  std::filesystem::remove(dir_ + "/requests.log", ec);
}

std::vector<nlohmann::json> FeedServer::requests() const {
  std::vector<nlohmann::json> out;
  std::ifstream in(dir_ + "/requests.log");
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(nlohmann::json::parse(line));
  return out;
}

}  // namespace pellora::testing
