#pragma once
// The local content table: the shell's own pages, compressed with Brotli at build time and
// decompressed when they are served from the local content scheme.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace pellora::platform {

// Addresses of local content look like "pellora://localhost/index.html"; the host part gives the
// pages a real origin.
inline constexpr std::string_view LOCAL_SCHEME = "pellora";
inline constexpr std::string_view LOCAL_HOST = "localhost";

struct LocalAsset {
  std::string path;  // "/index.html"
  std::string mime_type;
  const unsigned char* brotli = nullptr;
  std::size_t brotli_size = 0;
};

struct LocalContent {
  std::vector<LocalAsset> assets;
};

// The address of the local content at `path`: "pellora://localhost/index.html".
std::string local_address(std::string_view path);
// The match pattern of every local content address, "pellora://localhost/*".
std::string local_frames_pattern();

// What a request to the local content scheme is answered with. Only LOCAL_HOST serves, so every
// local page shares the one origin the bridge admits; the bare host is its index page.
struct LocalAnswer {
  // Nothing is served: a toolkit that can fail a request does so with `refusal` as the reason;
  // one that cannot sends `status`, `mime_type` and `body` (a 404 of plain text).
  bool refused = false;
  std::string refusal;
  unsigned status = 200;
  std::string reason;
  std::string mime_type;
  std::string body;
};
// `address` names the request in a refusal; `host` and `path` are the parts of it the engine
// parsed (empty when it could not).
LocalAnswer answer_local_request(const LocalContent* table, std::string_view address,
                                 std::string_view host, std::string_view path);

const LocalAsset* find_local_asset(const LocalContent& table, std::string_view path);
// The decompressed bytes of the asset at `path`, or an error text.
Result<std::string> read_local_asset(const LocalContent& table, std::string_view path);

}  // namespace pellora::platform
