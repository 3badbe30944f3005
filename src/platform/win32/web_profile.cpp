#include "platform/win32/web_profile.h"

#include <windows.h>
// After windows.h, which they need.
#include <shellapi.h>
#include <shlobj.h>

#include "platform/win32/wide_text.h"

namespace pellora::platform::win32 {
namespace {

constexpr wchar_t kProfileFolder[] = L"WebView2";

std::optional<std::wstring> known_folder(REFKNOWNFOLDERID id) {
  PWSTR found = nullptr;
  const HRESULT hr = SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &found);
  std::wstring folder = SUCCEEDED(hr) && found ? found : L"";
  if (found) CoTaskMemFree(found);
  if (folder.empty()) return std::nullopt;
  return folder;
}

DWORD attributes_of(const std::wstring& path) { return GetFileAttributesW(path.c_str()); }

bool is_folder(const std::wstring& path) {
  const DWORD attributes = attributes_of(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// A copy or removal of a whole tree, without a word to the user; the shell's list of paths ends
// with an empty one.
bool shell_operation(UINT operation, const std::wstring& from, const std::wstring& to = L"") {
  const std::wstring from_list = from + L'\0';
  const std::wstring to_list = to + L'\0';
  SHFILEOPSTRUCTW op{};
  op.wFunc = operation;
  op.pFrom = from_list.c_str();
  op.pTo = to.empty() ? nullptr : to_list.c_str();
  op.fFlags = FOF_NO_UI;
  return SHFileOperationW(&op) == 0 && !op.fAnyOperationsAborted;
}

// Moves a whole folder: a rename on the same volume, else a copy (a redirected roaming folder is
// on another machine) that is removed once complete. A copy that fails leaves nothing behind.
bool move_folder(const std::wstring& from, const std::wstring& to) {
  SHCreateDirectoryExW(nullptr, to.substr(0, to.find_last_of(L'\\')).c_str(), nullptr);
  if (MoveFileExW(from.c_str(), to.c_str(), 0)) return true;
  if (!shell_operation(FO_COPY, from, to)) {
    if (attributes_of(to) != INVALID_FILE_ATTRIBUTES) shell_operation(FO_DELETE, to);
    return false;
  }
  shell_operation(FO_DELETE, from);
  return true;
}

}  // namespace

std::optional<std::wstring> web_profile_folder(App& app) {
  const std::wstring identifier = to_wide(config(app).identifier);
  if (identifier.empty()) return std::nullopt;
  auto local = known_folder(FOLDERID_LocalAppData);
  if (!local) return std::nullopt;
  const std::wstring profile = *local + L"\\" + identifier + L"\\" + kProfileFolder;
  if (attributes_of(profile) != INVALID_FILE_ATTRIBUTES) return profile;
  if (auto roaming = known_folder(FOLDERID_RoamingAppData)) {
    const std::wstring earlier = *roaming + L"\\" + identifier + L"\\" + kProfileFolder;
    if (is_folder(earlier) && !move_folder(earlier, profile)) return earlier;
  }
  return profile;
}

}  // namespace pellora::platform::win32
