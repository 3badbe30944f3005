#pragma once
// Verification of minisign signatures with libsodium.
//
// Public-key file: an untrusted comment line, then base64 of "Ed" + 8-byte key id + 32-byte
// Ed25519 key. The updater's configured key is the base64 text of that whole two-line file.
// Signature file: an untrusted comment line; base64 of the algorithm ("ED": the signature covers
// the BLAKE2b-512 hash of the data; "Ed": legacy, it covers the data itself) + 8-byte key id +
// 64-byte signature; "trusted comment: " + comment; base64 of the global signature, which covers
// the 64 signature bytes followed by the trusted comment, so the comment cannot be altered.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace pellora::platform::updater {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  bool prehashed = true;  // "ED"; false for legacy "Ed"
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// The key id as minisign prints it: the little-endian number in upper-case hex, no leading zeros.
std::string key_id_text(const KeyId& id);

Result<PublicKey> parse_public_key_file(std::string_view file_text);
// The configured form: base64 of the public-key file.
Result<PublicKey> parse_public_key_setting(std::string_view base64_of_file);
Result<Signature> parse_signature_file(std::string_view file_text);
// The feed's form: base64 of the signature file.
Result<Signature> parse_signature_base64(std::string_view base64_of_file);

// Checks the key id, the signature of the data and the global signature of the trusted comment.
Status verify(const PublicKey& key, const Signature& sig, std::span<const std::uint8_t> data);
// Both texts in their configured / feed forms.
Status verify_minisign(std::string_view pubkey_setting, std::string_view signature_base64,
                       std::span<const std::uint8_t> data);

// Standard base64 with padding; line feeds and carriage returns are skipped.
Result<std::string> decode_base64(std::string_view text);

}  // namespace pellora::platform::updater
