#include "platform/win32/webview2/runtime_locator.h"

#include <windows.h>

#include <cwctype>
#include <iterator>

namespace pellora::platform::win32::webview2 {
namespace {

// The WebView2 Runtime and the browser's preview channels, which carry the same client DLL, most
// stable first: each channel's client key and its folder under the install base.
struct Channel {
  const wchar_t* guid;
  const wchar_t* folder;
};
const Channel kChannels[] = {
    {L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}", L"EdgeWebView"},
    {L"{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}", L"Edge Beta"},
    {L"{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}", L"Edge Dev"},
    {L"{65C35B14-6C1D-4122-AC46-7148CC9D6497}", L"Edge SxS"},
};

struct Hive {
  HKEY root;
  const wchar_t* software;  // the software key of the registry view the installer wrote to
  const wchar_t* default_base_variable;  // environment variable of the default install base
};

// Per machine first: on 64-bit Windows the per-machine values sit in the 32-bit view.
const Hive kHives[] = {
    {HKEY_LOCAL_MACHINE, L"SOFTWARE\\WOW6432Node\\Microsoft\\EdgeUpdate\\", L"ProgramFiles(x86)"},
    {HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\EdgeUpdate\\", L"ProgramFiles"},
    {HKEY_CURRENT_USER, L"Software\\Microsoft\\EdgeUpdate\\", L"LOCALAPPDATA"},
};

std::optional<std::wstring> read_text(HKEY root, const std::wstring& key, const wchar_t* name) {
  DWORD bytes = 0;
  if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, nullptr, &bytes) !=
          ERROR_SUCCESS ||
      bytes < sizeof(wchar_t)) {
    return std::nullopt;
  }
  std::wstring value(bytes / sizeof(wchar_t), L'\0');
  if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, value.data(), &bytes) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  value.resize(wcsnlen(value.c_str(), value.size()));
  return value;
}

std::optional<std::wstring> environment_variable(const wchar_t* name) {
  wchar_t buffer[MAX_PATH];
  DWORD n = GetEnvironmentVariableW(name, buffer, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return std::nullopt;
  return std::wstring(buffer, n);
}

bool is_file(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring last_component(const std::wstring& path) {
  std::wstring trimmed = path;
  while (!trimmed.empty() && (trimmed.back() == L'\\' || trimmed.back() == L'/'))
    trimmed.pop_back();
  auto slash = trimmed.find_last_of(L"\\/");
  return slash == std::wstring::npos ? trimmed : trimmed.substr(slash + 1);
}

// The version folders an install of `version` in this hive may have: the one its updater recorded
// beside the version ("EBWebView" of the client-state key, a version folder), then the default
// place under the hive's install base.
std::vector<std::wstring> candidate_folders(const Hive& hive, const Channel& channel,
                                            const std::wstring& version) {
  std::vector<std::wstring> folders;
  auto recorded = read_text(
      hive.root, std::wstring(hive.software) + L"ClientState\\" + channel.guid, L"EBWebView");
  if (recorded && _wcsicmp(last_component(*recorded).c_str(), version.c_str()) == 0) {
    folders.push_back(*recorded);
  }
  if (auto base = environment_variable(hive.default_base_variable)) {
    folders.push_back(*base + L"\\Microsoft\\" + channel.folder + L"\\Application\\" + version);
  }
  return folders;
}

}  // namespace

std::wstring client_dll_path(const RuntimeInstall& install) {
  std::wstring folder = install.folder;
  while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  return folder + L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";
}

std::optional<std::vector<unsigned>> parse_runtime_version(const std::wstring& text) {
  std::vector<unsigned> parts;
  std::size_t at = 0;
  while (true) {
    std::size_t start = at;
    unsigned long value = 0;
    while (at < text.size() && std::iswdigit(text[at]) && at - start < 9) {
      value = value * 10 + static_cast<unsigned long>(text[at] - L'0');
      ++at;
    }
    if (at == start) return std::nullopt;
    parts.push_back(static_cast<unsigned>(value));
    if (at == text.size()) break;
    if (text[at] != L'.' || parts.size() == 4) return std::nullopt;
    ++at;
  }
  return parts;
}

namespace {

// The newest install of one channel whose client DLL is present.
std::optional<RuntimeInstall> find_in_channel(const Channel& channel) {
  std::optional<RuntimeInstall> best;
  std::vector<unsigned> best_version;
  for (const Hive& hive : kHives) {
    auto version =
        read_text(hive.root, std::wstring(hive.software) + L"Clients\\" + channel.guid, L"pv");
    if (!version) continue;
    auto parts = parse_runtime_version(*version);
    // An uninstalled runtime may leave its key behind with an empty or all-zero version.
    if (!parts || *parts == std::vector<unsigned>(parts->size(), 0)) continue;
    if (best && *parts <= best_version) continue;
    for (const auto& folder : candidate_folders(hive, channel, *version)) {
      RuntimeInstall install{*version, folder};
      if (is_file(client_dll_path(install))) {
        best = install;
        best_version = *parts;
        break;
      }
    }
  }
  return best;
}

}  // namespace

std::optional<RuntimeInstall> find_installed_runtime(const RuntimeOverrides& overrides) {
  if (overrides.browser_folder) {
    // A fixed-version runtime named by policy or environment is the only one to use.
    RuntimeInstall fixed{last_component(*overrides.browser_folder), *overrides.browser_folder};
    if (is_file(client_dll_path(fixed))) return fixed;
    return std::nullopt;
  }
  const std::size_t count = std::size(kChannels);
  for (std::size_t i = 0; i < count; ++i) {
    const Channel& channel = kChannels[overrides.least_stable_first ? count - 1 - i : i];
    if (auto install = find_in_channel(channel)) return install;
  }
  return std::nullopt;
}

}  // namespace pellora::platform::win32::webview2
