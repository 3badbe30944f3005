#include "platform/http/winhttp_proxy.h"

namespace pellora::platform::http::winhttp {
namespace {

std::wstring take(LPWSTR text) {
  std::wstring value = text ? text : L"";
  if (text) GlobalFree(text);
  return value;
}

}  // namespace

SessionAccess session_access(bool automatic_available, const UserProxySettings& user) {
  SessionAccess access;
  if (automatic_available) return access;
  if (user.auto_detect || !user.pac_url.empty()) {
    // The script decides per address; a fixed proxy beside it is only the fallback the browser
    // would use when the script cannot be had, which WinHTTP then takes from the session.
    access.resolve_per_request = true;
    access.auto_detect = user.auto_detect;
    access.pac_url = user.pac_url;
  }
  if (!user.proxy.empty()) {
    access.access_type = WINHTTP_ACCESS_TYPE_NAMED_PROXY;
    access.proxy = user.proxy;
    access.bypass = user.bypass;
  } else {
    // No proxy of the user's own: the machine-wide WinHTTP setting, if an administrator made one.
    access.access_type = WINHTTP_ACCESS_TYPE_DEFAULT_PROXY;
  }
  return access;
}

std::optional<UserProxySettings> read_user_proxy_settings() {
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
  if (!WinHttpGetIEProxyConfigForCurrentUser(&config)) return std::nullopt;
  UserProxySettings user;
  user.auto_detect = config.fAutoDetect != FALSE;
  user.pac_url = take(config.lpszAutoConfigUrl);
  user.proxy = take(config.lpszProxy);
  user.bypass = take(config.lpszProxyBypass);
  return user;
}

HINTERNET open_session(const std::wstring& user_agent, SessionAccess& access) {
  access = session_access(true, {});
  HINTERNET session = WinHttpOpen(user_agent.c_str(), access.access_type, WINHTTP_NO_PROXY_NAME,
                                  WINHTTP_NO_PROXY_BYPASS, 0);
  // Before Windows 8.1 WinHTTP refuses the automatic access type as an invalid parameter.
  if (session || GetLastError() != ERROR_INVALID_PARAMETER) return session;
  access = session_access(false, read_user_proxy_settings().value_or(UserProxySettings{}));
  const bool named = access.access_type == WINHTTP_ACCESS_TYPE_NAMED_PROXY;
  return WinHttpOpen(
      user_agent.c_str(), access.access_type, named ? access.proxy.c_str() : WINHTTP_NO_PROXY_NAME,
      named && !access.bypass.empty() ? access.bypass.c_str() : WINHTTP_NO_PROXY_BYPASS, 0);
}

void resolve_request_proxy(HINTERNET session, HINTERNET request, const std::wstring& url,
                           const SessionAccess& access) {
  if (!access.resolve_per_request) return;
  WINHTTP_AUTOPROXY_OPTIONS options{};
  if (!access.pac_url.empty()) {
    options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
    options.lpszAutoConfigUrl = access.pac_url.c_str();
  } else {
    options.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
    options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
  }
  options.fAutoLogonIfChallenged = TRUE;
  WINHTTP_PROXY_INFO info{};
  if (!WinHttpGetProxyForUrl(session, url.c_str(), &options, &info)) return;
  WinHttpSetOption(request, WINHTTP_OPTION_PROXY, &info, sizeof info);
  if (info.lpszProxy) GlobalFree(info.lpszProxy);
  if (info.lpszProxyBypass) GlobalFree(info.lpszProxyBypass);
}

}  // namespace pellora::platform::http::winhttp
