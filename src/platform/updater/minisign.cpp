#include "platform/updater/minisign.h"

#include <sodium.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

namespace pellora::platform::updater {
namespace {

bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;  // thread-safe; sodium_init may be called again
  return ready;
}

// Splits a file into lines, dropping one trailing carriage return per line.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto nl = text.find('\n');
    auto line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

constexpr std::string_view UNTRUSTED_PREFIX = "untrusted comment:";
constexpr std::string_view TRUSTED_PREFIX = "trusted comment: ";

}  // namespace

std::string key_id_text(const KeyId& id) {
  std::uint64_t n = 0;
  for (int i = 7; i >= 0; --i) n = (n << 8) | id[static_cast<std::size_t>(i)];
  char buf[17];
  std::snprintf(buf, sizeof buf, "%" PRIX64, n);
  return buf;
}

Result<std::string> decode_base64(std::string_view text) {
  if (!sodium_ready()) return fail("libsodium could not be initialised");
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t len = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), "\r\n", &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return fail("invalid base64 text");
  out.resize(len);
  return out;
}

Result<PublicKey> parse_public_key_file(std::string_view file_text) {
  auto lines = lines_of(file_text);
  if (lines.size() < 2 || lines[0].substr(0, UNTRUSTED_PREFIX.size()) != UNTRUSTED_PREFIX)
    return fail("invalid minisign public key: expected an untrusted comment line and a key line");
  auto raw = decode_base64(lines[1]);
  if (!raw) return fail("invalid minisign public key: the key line is not valid base64");
  if (raw->size() != 2 + 8 + 32)
    return fail("invalid minisign public key: the key has " + std::to_string(raw->size()) +
                " bytes, not 42");
  if (raw->compare(0, 2, "Ed") != 0)
    return fail("invalid minisign public key: unsupported signature algorithm");
  PublicKey key;
  std::memcpy(key.key_id.data(), raw->data() + 2, 8);
  std::memcpy(key.key.data(), raw->data() + 10, 32);
  return key;
}

Result<PublicKey> parse_public_key_setting(std::string_view base64_of_file) {
  auto file = decode_base64(base64_of_file);
  if (!file) return fail("invalid updater public key: it is not the base64 text of a key file");
  return parse_public_key_file(*file);
}

Result<Signature> parse_signature_file(std::string_view file_text) {
  auto lines = lines_of(file_text);
  if (lines.size() < 4) return fail("invalid minisign signature: expected four lines");
  if (lines[0].substr(0, UNTRUSTED_PREFIX.size()) != UNTRUSTED_PREFIX)
    return fail("invalid minisign signature: the first line is not an untrusted comment");
  auto raw = decode_base64(lines[1]);
  if (!raw) return fail("invalid minisign signature: the signature line is not valid base64");
  if (raw->size() != 2 + 8 + 64)
    return fail("invalid minisign signature: the signature has " + std::to_string(raw->size()) +
                " bytes, not 74");
  Signature sig;
  if (raw->compare(0, 2, "ED") == 0)
    sig.prehashed = true;
  else if (raw->compare(0, 2, "Ed") == 0)
    sig.prehashed = false;
  else
    return fail("invalid minisign signature: unsupported signature algorithm");
  std::memcpy(sig.key_id.data(), raw->data() + 2, 8);
  std::memcpy(sig.signature.data(), raw->data() + 10, 64);
  if (lines[2].substr(0, TRUSTED_PREFIX.size()) != TRUSTED_PREFIX)
    return fail("invalid minisign signature: the third line is not a trusted comment");
  sig.trusted_comment = std::string(lines[2].substr(TRUSTED_PREFIX.size()));
  auto global = decode_base64(lines[3]);
  if (!global || global->size() != 64)
    return fail("invalid minisign signature: the global signature is not 64 bytes of base64");
  std::memcpy(sig.global_signature.data(), global->data(), 64);
  return sig;
}

Result<Signature> parse_signature_base64(std::string_view base64_of_file) {
  auto file = decode_base64(base64_of_file);
  if (!file)
    return fail("invalid minisign signature: it is not the base64 text of a signature file");
  return parse_signature_file(*file);
}

Status verify(const PublicKey& key, const Signature& sig, std::span<const std::uint8_t> data) {
  if (!sodium_ready()) return fail("libsodium could not be initialised");
  if (sig.key_id != key.key_id)
    return fail("the signature was made with key id " + key_id_text(sig.key_id) +
                ", but the public key has key id " + key_id_text(key.key_id));
  int rc;
  if (sig.prehashed) {
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, sizeof digest);
    crypto_generichash_update(&state, data.data(), data.size());
    crypto_generichash_final(&state, digest, sizeof digest);
    rc = crypto_sign_verify_detached(sig.signature.data(), digest, sizeof digest, key.key.data());
  } else {
    rc =
        crypto_sign_verify_detached(sig.signature.data(), data.data(), data.size(), key.key.data());
  }
  if (rc != 0) return fail("the signature does not match the downloaded data");

  std::vector<unsigned char> global(sig.signature.begin(), sig.signature.end());
  global.insert(global.end(), sig.trusted_comment.begin(), sig.trusted_comment.end());
  if (crypto_sign_verify_detached(sig.global_signature.data(), global.data(), global.size(),
                                  key.key.data()) != 0)
    return fail("the signature's trusted comment does not match its global signature");
  return ok();
}

Status verify_minisign(std::string_view pubkey_setting, std::string_view signature_base64,
                       std::span<const std::uint8_t> data) {
  auto key = parse_public_key_setting(pubkey_setting);
  if (!key) return fail(key.error());
  auto sig = parse_signature_base64(signature_base64);
  if (!sig) return fail(sig.error());
  return verify(*key, *sig, data);
}

}  // namespace pellora::platform::updater
