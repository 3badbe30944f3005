#pragma once
// Lexical path operations with "/" as the only separator, as pages expect them from a desktop
// shell: nothing here touches the file system.
#include <string>
#include <string_view>
#include <vector>

namespace pellora::platform::bridge {

std::string path_normalize(std::string_view path);
std::string path_join(const std::vector<std::string>& parts);
// Resolves the parts from right to left until one is absolute, starting from `cwd`.
std::string path_resolve(std::string_view cwd, const std::vector<std::string>& parts);
std::string path_dirname(std::string_view path);
std::string path_basename(std::string_view path, std::string_view ext = {});
std::string path_extname(std::string_view path);
bool path_is_absolute(std::string_view path);

}  // namespace pellora::platform::bridge
