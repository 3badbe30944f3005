#include "base/atomic_file.h"

#include <algorithm>
#include <cctype>

namespace pellora::base {

bool is_temporary_of(std::string_view name, std::string_view file_name) {
  if (name.size() != file_name.size() + 1 + TEMPORARY_SUFFIX_LENGTH) return false;
  if (name.substr(0, file_name.size()) != file_name || name[file_name.size()] != '.') return false;
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(file_name.size() + 1), name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

}  // namespace pellora::base
