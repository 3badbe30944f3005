#include <windows.h>

#include "base/path_exists.h"
#include "base/wide_text.h"

namespace pellora::base {

bool path_exists(const std::string& path) {
  return GetFileAttributesW(to_wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace pellora::base
