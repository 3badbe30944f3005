#include <sys/stat.h>

#include "base/path_exists.h"

namespace pellora::base {

bool path_exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

}  // namespace pellora::base
