#include "platform/http/winhttp_exchange.h"

#include <algorithm>

#include "base/wide_text.h"

namespace pellora::platform::http::winhttp {
namespace {

using base::to_utf8;
using base::to_wide;

std::wstring query_text(HINTERNET request, DWORD what) {
  DWORD size = 0;
  WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                      WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return {};
  std::wstring text(size / sizeof(wchar_t), L'\0');
  if (!WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &size,
                           WINHTTP_NO_HEADER_INDEX))
    return {};
  text.resize(size / sizeof(wchar_t));
  return text;
}

std::string trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return std::string(s);
}

// A Content-Length value; one too large for 64 bits reads as the largest value, which no limit
// admits.
std::optional<std::uint64_t> decimal(const std::string& value) {
  if (value.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    if (n > (UINT64_MAX - 9) / 10) return UINT64_MAX;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return n;
}

int timeout_ms(std::chrono::milliseconds d) {
  return static_cast<int>(std::min<std::chrono::milliseconds::rep>(d.count(), 0x7fffffff));
}

}  // namespace

std::string error_text(DWORD code) {
  if (code >= WINHTTP_ERROR_BASE && code <= WINHTTP_ERROR_LAST) {
    wchar_t* buffer = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             GetModuleHandleW(L"winhttp.dll"), code, 0,
                             reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = n ? std::wstring(buffer, n) : L"";
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
      text.pop_back();
    if (!text.empty()) return to_utf8(text);
    return "WinHTTP error " + std::to_string(code);
  }
  return base::system_error_text(code);
}

Exchange::~Exchange() {
  {
    std::lock_guard lock(mutex_);
    finished_ = true;
  }
  wake_.notify_all();
  if (watcher_.joinable()) watcher_.join();
  close_request();
  if (connection_) WinHttpCloseHandle(connection_);
  if (session_) WinHttpCloseHandle(session_);
}

void Exchange::close_request() {
  std::lock_guard lock(mutex_);
  if (request_) WinHttpCloseHandle(request_);
  request_ = nullptr;
}

Status Exchange::open(const url::Url& target, const std::string& method,
                      const ExchangeOptions& options) {
  const bool secure = target.scheme() == "https";
  if (!secure && target.scheme() != "http")
    return fail("the protocol \"" + target.scheme() + "\" is not supported");
  // The user's proxy settings, as the web view follows them.
  session_ = open_session(options.user_agent, access_);
  if (!session_) return fail(error_text(GetLastError()));
  // Only TLS 1.2 and 1.3; older versions are refused whatever the system would allow.
  DWORD protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
  if (!WinHttpSetOption(session_, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols)) {
    protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;  // a system that does not know TLS 1.3
    WinHttpSetOption(session_, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols);
  }
  const int stall = timeout_ms(options.stall_timeout);
  if (!WinHttpSetTimeouts(session_, timeout_ms(options.connect_timeout),
                          timeout_ms(options.connect_timeout), stall, stall))
    return fail(error_text(GetLastError()));

  // The host as WinHTTP wants it: an IPv6 address without its brackets.
  std::string host = target.hostname();
  if (host.size() > 2 && host.front() == '[') host = host.substr(1, host.size() - 2);
  INTERNET_PORT port = target.port_number().value_or(secure ? INTERNET_DEFAULT_HTTPS_PORT
                                                            : INTERNET_DEFAULT_HTTP_PORT);
  connection_ = WinHttpConnect(session_, to_wide(host).c_str(), port, 0);
  if (!connection_) return fail(error_text(GetLastError()));
  std::wstring path = to_wide(target.pathname() + target.search());
  HINTERNET request =
      WinHttpOpenRequest(connection_, to_wide(method).c_str(), path.c_str(), nullptr,
                         WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                         WINHTTP_FLAG_ESCAPE_DISABLE | (secure ? WINHTTP_FLAG_SECURE : 0));
  if (!request) return fail(error_text(GetLastError()));
  {
    std::lock_guard lock(mutex_);
    request_ = request;
  }
  resolve_request_proxy(session_, request, to_wide(target.href()), access_);
  DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
  if (!WinHttpSetOption(request, WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never))
    return fail(error_text(GetLastError()));
  // Cookies, credentials and the like belong to the caller's headers, never to a WinHTTP store.
  DWORD no_cookies = WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_AUTHENTICATION;
  WinHttpSetOption(request, WINHTTP_OPTION_DISABLE_FEATURE, &no_cookies, sizeof no_cookies);
  if (options.decompress) {
    DWORD decompress = WINHTTP_DECOMPRESSION_FLAG_ALL;
    // Where the system cannot decompress, nothing is asked for and bodies come as they are.
    WinHttpSetOption(request, WINHTTP_OPTION_DECOMPRESSION, &decompress, sizeof decompress);
  }
  return ok();
}

Status Exchange::add_header(const std::string& name, const std::string& value) {
  std::lock_guard lock(mutex_);
  std::wstring line = to_wide(name + ": " + value);
  if (!request_ ||
      !WinHttpAddRequestHeaders(request_, line.c_str(), static_cast<DWORD>(line.size()),
                                WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE))
    return fail("the request headers could not be set");
  return ok();
}

void Exchange::stop_when(std::function<bool()> stop) {
  watcher_ = std::thread([this, stop = std::move(stop)] {
    std::unique_lock lock(mutex_);
    while (!finished_) {
      if (stop()) {
        stopped_ = true;
        if (request_) WinHttpCloseHandle(request_);
        request_ = nullptr;
        return;
      }
      wake_.wait_for(lock, std::chrono::milliseconds(50));
    }
  });
}

// The blocking calls run without the lock: the watcher closes the handle under it to end them.
// The handle is copied first; once closed, WinHTTP fails the call with an invalid-handle or
// cancelled error, and the stopped flag says why.
Status Exchange::send(const std::string* body) {
  HINTERNET request;
  {
    std::lock_guard lock(mutex_);
    request = request_;
  }
  if (!request) return fail("cancelled");
  DWORD length = body ? static_cast<DWORD>(body->size()) : 0;
  if (!WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                          body ? const_cast<char*>(body->data()) : WINHTTP_NO_REQUEST_DATA, length,
                          length, 0))
    return fail(error_text(GetLastError()));
  if (!WinHttpReceiveResponse(request, nullptr)) return fail(error_text(GetLastError()));
  return ok();
}

Result<Head> Exchange::receive_head() {
  HINTERNET request;
  {
    std::lock_guard lock(mutex_);
    request = request_;
  }
  if (!request) return fail("cancelled");
  Head head;
  DWORD status = 0, size = sizeof status;
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
    return fail(error_text(GetLastError()));
  head.status = static_cast<long>(status);
  head.status_text = to_utf8(query_text(request, WINHTTP_QUERY_STATUS_TEXT));
  head.location = to_utf8(query_text(request, WINHTTP_QUERY_LOCATION));
  std::string raw = to_utf8(query_text(request, WINHTTP_QUERY_RAW_HEADERS_CRLF));
  bool status_line = true;
  for (std::size_t start = 0; start < raw.size();) {
    std::size_t end = raw.find("\r\n", start);
    if (end == std::string::npos) end = raw.size();
    std::string_view line(raw.data() + start, end - start);
    start = end + 2;
    if (status_line) {  // "HTTP/1.1 200 OK"
      status_line = false;
      continue;
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string name(line.substr(0, colon));
    std::string value = trim(line.substr(colon + 1));
    if (_stricmp(name.c_str(), "content-length") == 0) head.content_length = decimal(value);
    head.headers.emplace_back(std::move(name), std::move(value));
  }
  return head;
}

Result<std::size_t> Exchange::read(char* buffer, std::size_t max) {
  HINTERNET request;
  {
    std::lock_guard lock(mutex_);
    request = request_;
  }
  if (!request) return fail("cancelled");
  // Only what has arrived is read, so each call returns as soon as the server sent something and
  // the caller's deadline and cancel checks run between reads, however slowly the body comes. (A
  // read of a whole buffer may wait for the buffer to fill.)
  DWORD available = 0;
  if (!WinHttpQueryDataAvailable(request, &available)) return fail(error_text(GetLastError()));
  if (available == 0) return std::size_t{0};  // the body is complete
  DWORD n = 0;
  const auto wanted = std::min<std::size_t>({max, available, std::size_t{1} << 20});
  if (!WinHttpReadData(request, buffer, static_cast<DWORD>(wanted), &n))
    return fail(error_text(GetLastError()));
  return static_cast<std::size_t>(n);
}

}  // namespace pellora::platform::http::winhttp
