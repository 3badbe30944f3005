#include "platform/local_content.h"

#include <brotli/decode.h>

#include <memory>
#include <utility>

namespace pellora::platform {

std::string local_address(std::string_view path) {
  std::string address = std::string(LOCAL_SCHEME) + "://" + std::string(LOCAL_HOST);
  if (path.empty() || path.front() != '/') address += '/';
  return address + std::string(path);
}

std::string local_frames_pattern() { return local_address("*"); }

LocalAnswer answer_local_request(const LocalContent* table, std::string_view address,
                                 std::string_view host, std::string_view path) {
  const std::string asset_path = path.empty() || path == "/" ? "/index.html" : std::string(path);
  const LocalAsset* asset =
      host == LOCAL_HOST && table ? find_local_asset(*table, asset_path) : nullptr;
  Result<std::string> body =
      asset ? read_local_asset(*table, asset_path) : Result<std::string>(fail("no local content"));
  LocalAnswer answer;
  if (!body) {
    answer.refused = true;
    answer.refusal = std::string(address) + " is not local content";
    answer.status = 404;
    answer.reason = "Not Found";
    answer.mime_type = "text/plain";
    answer.body = "not found";
    return answer;
  }
  answer.reason = "OK";
  answer.mime_type = asset->mime_type;
  answer.body = std::move(*body);
  return answer;
}

const LocalAsset* find_local_asset(const LocalContent& table, std::string_view path) {
  for (const auto& asset : table.assets) {
    if (asset.path == path) return &asset;
  }
  return nullptr;
}

Result<std::string> read_local_asset(const LocalContent& table, std::string_view path) {
  const LocalAsset* asset = find_local_asset(table, path);
  if (asset == nullptr) return fail("no local content at " + std::string(path));

  std::unique_ptr<BrotliDecoderState, void (*)(BrotliDecoderState*)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), BrotliDecoderDestroyInstance);
  if (!decoder) return fail("out of memory while decompressing " + std::string(path));

  std::string out;
  const std::uint8_t* next_in = asset->brotli;
  std::size_t avail_in = asset->brotli_size;
  std::uint8_t buffer[16384];
  for (;;) {
    std::uint8_t* next_out = buffer;
    std::size_t avail_out = sizeof buffer;
    auto result = BrotliDecoderDecompressStream(decoder.get(), &avail_in, &next_in, &avail_out,
                                                &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - avail_out);
    if (result == BROTLI_DECODER_RESULT_SUCCESS) return out;
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    // Truncated or corrupt data: the table is built by us, so this means a broken build.
    return fail("local content at " + std::string(path) + " is not valid Brotli data");
  }
}

}  // namespace pellora::platform
