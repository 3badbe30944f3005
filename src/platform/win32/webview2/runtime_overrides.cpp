#include "platform/win32/webview2/runtime_overrides.h"

#include <windows.h>

#include <cwchar>
#include <string>

namespace pellora::platform::win32::webview2 {
namespace {

constexpr wchar_t kPolicyKey[] = L"Software\\Policies\\Microsoft\\Edge\\WebView2\\";

std::wstring executable_path() {
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  return std::wstring(path, n < MAX_PATH ? n : 0);
}

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Where the last part of `path` begins.
std::size_t file_name_start(const std::wstring& path) {
  const std::size_t last = path.find_last_of(L"\\/");
  return last == std::wstring::npos ? 0 : last + 1;
}

// The drive ("C:") or server ("\\\\server") a path starts with; empty when it names neither.
std::wstring root_name(const std::wstring& path) {
  if (path.size() >= 2 && path[1] == L':') return path.substr(0, 2);
  if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
    return path.substr(0, path.find_first_of(L"\\/", 2));
  }
  return L"";
}

// A policy value as text: REG_SZ as it stands, REG_DWORD as its decimal number.
std::optional<std::wstring> policy_value(HKEY root, const wchar_t* setting, const wchar_t* name) {
  const std::wstring key = std::wstring(kPolicyKey) + setting;
  DWORD type = 0, bytes = 0;
  if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ | RRF_RT_REG_DWORD, &type, nullptr,
                   &bytes) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  if (type == REG_DWORD) {
    DWORD number = 0;
    bytes = sizeof number;
    if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_DWORD, nullptr, &number, &bytes) !=
        ERROR_SUCCESS) {
      return std::nullopt;
    }
    return std::to_wstring(number);
  }
  std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
  if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, text.data(), &bytes) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  text.resize(wcsnlen(text.c_str(), text.size()));
  return text;
}

// The machine's policy before the user's, this program's value before the one for every program.
std::optional<std::wstring> policy(const wchar_t* setting, const std::wstring& program) {
  for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    for (const wchar_t* name : {program.c_str(), L"*"}) {
      auto value = policy_value(root, setting, name);
      if (value && !value->empty()) return value;
    }
  }
  return std::nullopt;
}

std::optional<std::wstring> variable(const wchar_t* name) {
  DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
  if (n <= 1) return std::nullopt;
  std::wstring value(n, L'\0');
  n = GetEnvironmentVariableW(name, value.data(), n);
  value.resize(n);
  if (value.empty()) return std::nullopt;
  return value;
}

std::optional<std::wstring> setting(const wchar_t* policy_name, const wchar_t* variable_name,
                                    const std::wstring& program) {
  if (auto value = variable(variable_name)) return value;
  return policy(policy_name, program);
}

// A folder relative to the program's own, as Microsoft documents for both folders; one that starts
// at a root without naming a drive ("\\x") is on the program's drive. The system then resolves "."
// and ".." and turns every separator into its own.
std::wstring absolute(const std::wstring& folder, const std::wstring& program_folder) {
  std::wstring path;
  if (!root_name(folder).empty()) {
    path = folder;
  } else if (!folder.empty() && is_separator(folder[0])) {
    path = root_name(program_folder) + folder;
  } else {
    path = program_folder + L"\\" + folder;
  }
  const DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (n == 0) return path;
  std::wstring full(n, L'\0');
  const DWORD written = GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
  if (written == 0 || written >= n) return path;
  full.resize(written);
  return full;
}

}  // namespace

RuntimeOverrides read_runtime_overrides() {
  const std::wstring executable = executable_path();
  const std::size_t name_start = file_name_start(executable);
  const std::wstring program = executable.substr(name_start);
  const std::wstring program_folder = executable.substr(0, name_start ? name_start - 1 : 0);
  RuntimeOverrides overrides;
  if (auto folder =
          setting(L"BrowserExecutableFolder", L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", program)) {
    overrides.browser_folder = absolute(*folder, program_folder);
  }
  // The user data folder has an environment variable and no policy.
  if (auto folder = variable(L"WEBVIEW2_USER_DATA_FOLDER")) {
    overrides.user_data_folder = absolute(*folder, program_folder);
  }
  // "1" reverses the search; the search kind's 1 is "least stable first" too.
  auto preference =
      setting(L"ReleaseChannelPreference", L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", program);
  auto search_kind = setting(L"ChannelSearchKind", L"WEBVIEW2_CHANNEL_SEARCH_KIND", program);
  overrides.least_stable_first =
      (preference && *preference == L"1") || (search_kind && *search_kind == L"1");
  return overrides;
}

}  // namespace pellora::platform::win32::webview2
