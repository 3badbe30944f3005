#include <windows.h>

#include "base/system_folders.h"
#include "base/wide_text.h"

namespace pellora::base {

std::optional<std::string> temp_folder() {
  wchar_t buffer[MAX_PATH + 2];
  const DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
  if (n == 0 || n > MAX_PATH + 1) return std::nullopt;
  std::wstring folder(buffer, n);
  // The system ends the name with a separator; a drive's root keeps its own.
  if (folder.size() > 3 && folder.back() == L'\\') folder.pop_back();
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
    return std::nullopt;
  return to_utf8(folder);
}

Result<std::string> current_folder() {
  const DWORD n = GetCurrentDirectoryW(0, nullptr);
  if (n == 0) return fail(system_error_text(GetLastError()));
  std::wstring folder(n, L'\0');
  const DWORD written = GetCurrentDirectoryW(n, folder.data());
  if (written == 0 || written >= n) return fail(system_error_text(GetLastError()));
  folder.resize(written);
  return to_utf8(folder);
}

}  // namespace pellora::base
