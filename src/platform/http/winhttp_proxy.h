#pragma once
// How a WinHTTP session reaches the network: through the user's proxy settings (the ones the
// system's browser and the web view use: a fixed proxy, a PAC script, automatic detection), never
// only the machine-wide WinHTTP setting, which most users never set.
#include <windows.h>
#include <winhttp.h>

#include <optional>
#include <string>

namespace pellora::platform::http::winhttp {

// The user's own proxy configuration (Internet Options / Settings > Network > Proxy).
struct UserProxySettings {
  bool auto_detect = false;
  std::wstring pac_url;  // "" when none
  std::wstring proxy;    // "host:port" or "http=host:port;https=host:port"; "" when none
  std::wstring bypass;   // "<local>;*.example.com"; "" when none
};

// What the session is opened with, and whether each request asks for its proxy first.
struct SessionAccess {
  DWORD access_type = WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY;
  std::wstring proxy;   // for a named proxy
  std::wstring bypass;  // for a named proxy
  // A PAC script or automatic detection on a system whose WinHTTP cannot follow the user's
  // settings by itself: each request resolves its proxy through WinHttpGetProxyForUrl.
  bool resolve_per_request = false;
  bool auto_detect = false;
  std::wstring pac_url;
};

// The session's access: the system's own reading of the user's settings where WinHTTP offers it
// (Windows 8.1 and later), else the user's settings as read here.
SessionAccess session_access(bool automatic_available, const UserProxySettings& user);

// The user's settings, from WinHttpGetIEProxyConfigForCurrentUser; unset when they cannot be read.
std::optional<UserProxySettings> read_user_proxy_settings();

// Opens a session for `user_agent` as session_access says; `access` receives what was used.
HINTERNET open_session(const std::wstring& user_agent, SessionAccess& access);

// Sets the proxy of a request of a session whose access resolves per request; a failure to find
// one leaves the request going direct, as a browser does when its PAC script cannot be read.
void resolve_request_proxy(HINTERNET session, HINTERNET request, const std::wstring& url,
                           const SessionAccess& access);

}  // namespace pellora::platform::http::winhttp
