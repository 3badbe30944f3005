#pragma once
// File paths as text: UTF-8 on every system (the bytes the system takes on Linux; converted to
// UTF-16 at each Windows call), joined with the system's own separator.
#include <string>
#include <string_view>

namespace pellora::base {

#ifdef _WIN32
inline constexpr char PATH_SEPARATOR = '\\';
inline bool is_path_separator(char c) { return c == '\\' || c == '/'; }
#else
inline constexpr char PATH_SEPARATOR = '/';
inline bool is_path_separator(char c) { return c == '/'; }
#endif

// `folder` and `name` with one separator between them; `name` alone when `folder` is empty.
inline std::string join_path(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!path.empty() && !is_path_separator(path.back())) path += PATH_SEPARATOR;
  path += name;
  return path;
}

// The last part of `path`: what follows its last separator.
inline std::string_view path_file_name(std::string_view path) {
  for (std::size_t i = path.size(); i > 0; --i) {
    if (is_path_separator(path[i - 1])) return path.substr(i);
  }
  return path;
}

}  // namespace pellora::base
