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

const LocalAsset* find_local_asset(const LocalContent& table, std::string_view path);
// The decompressed bytes of the asset at `path`, or an error text.
Result<std::string> read_local_asset(const LocalContent& table, std::string_view path);

}  // namespace pellora::platform
