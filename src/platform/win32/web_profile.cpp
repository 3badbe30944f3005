#include "platform/win32/web_profile.h"

#include <shlobj.h>

#include <filesystem>
#include <system_error>

#include "platform/win32/wide_text.h"

namespace pellora::platform::win32 {
namespace {

constexpr wchar_t kProfileFolder[] = L"WebView2";

std::optional<std::filesystem::path> known_folder(REFKNOWNFOLDERID id) {
  PWSTR found = nullptr;
  const HRESULT hr = SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &found);
  std::wstring folder = SUCCEEDED(hr) && found ? found : L"";
  if (found) CoTaskMemFree(found);
  if (folder.empty()) return std::nullopt;
  return std::filesystem::path(folder);
}

// Moves a whole folder: a rename on the same volume, else a copy (a redirected roaming folder is
// on another machine) that is removed once complete. A copy that fails leaves nothing behind.
bool move_folder(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code error;
  std::filesystem::create_directories(to.parent_path(), error);
  std::filesystem::rename(from, to, error);
  if (!error) return true;
  std::filesystem::copy(from, to, std::filesystem::copy_options::recursive, error);
  if (error) {
    std::error_code ignored;
    std::filesystem::remove_all(to, ignored);
    return false;
  }
  std::filesystem::remove_all(from, error);
  return true;
}

}  // namespace

std::optional<std::wstring> web_profile_folder(App& app) {
  const std::wstring identifier = to_wide(config(app).identifier);
  if (identifier.empty()) return std::nullopt;
  auto local = known_folder(FOLDERID_LocalAppData);
  if (!local) return std::nullopt;
  const std::filesystem::path profile = *local / identifier / kProfileFolder;
  std::error_code error;
  if (std::filesystem::exists(profile, error)) return profile.wstring();
  if (auto roaming = known_folder(FOLDERID_RoamingAppData)) {
    const std::filesystem::path earlier = *roaming / identifier / kProfileFolder;
    if (std::filesystem::is_directory(earlier, error) && !move_folder(earlier, profile)) {
      return earlier.wstring();
    }
  }
  return profile.wstring();
}

}  // namespace pellora::platform::win32
