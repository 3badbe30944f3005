// Fuzzes the minisign signature and public-key parsers and the verifier. The input is a signature
// file, then a NUL byte, then the signed data; it is verified with a fixed public key. Beyond
// crashes and sanitizer reports it checks the one property that matters: a signature verifies only
// over the data the key's owner signed (the seeds hold real signatures of it by that key).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>

#include "platform/updater/minisign.h"

namespace updater = pellora::platform::updater;

namespace {

constexpr std::string_view PUBLIC_KEY_FILE =
    "untrusted comment: minisign public key 97B6C79D11F8542C\n"
    "RWQsVPgRnce2l/6hwY+QxA9NoV0O8Ioak0M528yoAPHYk0Ex/fB/q2gu\n";
// The only data this key ever signed.
constexpr std::string_view SIGNED_DATA = "installer bytes\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  static const auto key = *updater::parse_public_key_file(PUBLIC_KEY_FILE);

  const auto nul = input.find('\0');
  const std::string_view signature_text = input.substr(0, nul);
  const std::string_view signed_part =
      nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);
  if (auto sig = updater::parse_signature_file(signature_text); sig.ok()) {
    auto bytes =
        std::span(reinterpret_cast<const std::uint8_t*>(signed_part.data()), signed_part.size());
    if (updater::verify(key, *sig, bytes).ok() && signed_part != SIGNED_DATA) {
      std::fprintf(stderr, "a signature verified over data the key never signed\n");
      std::abort();
    }
  }

  (void)updater::parse_public_key_file(input);
  (void)updater::parse_public_key_setting(input);
  (void)updater::parse_signature_base64(input);
  if (auto decoded = updater::decode_base64(input); decoded.ok())
    (void)updater::parse_signature_file(*decoded);
  return 0;
}
