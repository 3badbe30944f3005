#include <windows.h>
// After windows.h, which it builds on.
#include <wincrypt.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "feed_fixture.h"

namespace pellora::testing {
namespace {

// A folder named by a variable that ctest sets for the test; these name Unix folders, which Wine
// opens as they are.
std::string folder_variable(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) die(std::string(name) + " is not set: run the test through ctest");
  return value;
}

// Trusts the authority in the current user's Root store, as WinHTTP (through Wine's TLS) checks
// servers against the system's stores and reads no authority file.
void trust_authority(const std::string& pem_file) {
  std::string pem = read_file(pem_file);
  DWORD size = 0;
  if (!CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr,
                            nullptr))
    die("no certificate in " + pem_file);
  std::vector<BYTE> der(size);
  CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr,
                       nullptr);
  if (!CertAddEncodedCertificateToSystemStoreW(L"Root", der.data(), size))
    die("the user's Root store refused the authority (error " + std::to_string(GetLastError()) +
        ")");
}

}  // namespace

TempDir::TempDir() {
  std::filesystem::path base = folder_variable("PELLORA_TEST_TMPDIR");
  std::filesystem::create_directories(base);
  std::random_device random;
  for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
    std::string candidate = base.generic_string() + "/pellora-test-" + std::to_string(random());
    if (std::filesystem::create_directory(candidate)) path_ = candidate;
  }
  if (path_.empty()) die("cannot make a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

// The server's folder holds its port and authority (feed_server_control.py); ctest starts it
// before the test program and stops it afterwards.
FeedServer::FeedServer() : dir_(folder_variable("PELLORA_FEED_SERVER_DIR")) {
  std::string port = read_file(dir_ + "/port");
  port_ = std::atoi(port.c_str());
  if (port_ <= 0) die("the feed server's port file holds no port: " + port);
  ca_file_ = dir_ + "/ca.pem";
  trust_authority(ca_file_);
}

// The fixture's server outlives the program, and its authority, made for this run alone, stays
// trusted in the test prefix.
FeedServer::~FeedServer() = default;

std::string FeedServer::url(std::string_view target) const {
  return "https://localhost:" + std::to_string(port_) + std::string(target);
}

SigningKey SigningKey::generate(const std::string&, const std::string& name) {
  std::string folder = folder_variable("PELLORA_SIGNED_FILES_DIR");
  SigningKey k;
  k.public_file = folder + "/" + name + ".pub";
  k.pubkey_setting = to_base64(read_file(k.public_file));
  return k;
}

std::string SigningKey::sign(const std::string& file, const std::string& trusted_comment,
                             bool legacy) const {
  if (legacy) die("the build signs in the prehashed form only");
  std::string folder = std::filesystem::path(public_file).parent_path().generic_string();
  std::string signed_file = folder + "/" + std::filesystem::path(file).filename().string();
  if (read_file(signed_file) != read_file(file))
    die("the build signed other bytes than " + file + " holds: " + signed_file);
  const std::string signature = read_file(signed_file + ".minisig");
  if (signature.find("\ntrusted comment: " + trusted_comment + "\n") == std::string::npos)
    die("the build signed " + signed_file + " with another trusted comment than " +
        trusted_comment);
  return to_base64(signature);
}

}  // namespace pellora::testing
