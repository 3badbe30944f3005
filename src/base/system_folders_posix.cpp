#include <filesystem>
#include <system_error>

#include "base/system_folders.h"

namespace pellora::base {

std::optional<std::string> temp_folder() {
  std::error_code ec;
  auto folder = std::filesystem::temp_directory_path(ec);
  if (ec) return std::nullopt;
  return folder.string();
}

Result<std::string> current_folder() {
  std::error_code ec;
  auto folder = std::filesystem::current_path(ec);
  if (ec) return fail(ec.message());
  return folder.string();
}

}  // namespace pellora::base
