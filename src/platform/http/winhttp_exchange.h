#pragma once
// One WinHTTP request on its own session, shared by the two HTTP clients of the Windows build
// (the web-content client and the updater's GET). Redirects are never followed by WinHTTP: each
// caller judges every hop itself. TLS certificates are verified by the system, against its trust
// store, as WinHTTP does by default; nothing here turns that off.
#include <windows.h>
#include <winhttp.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/result.h"
#include "platform/http/winhttp_proxy.h"
#include "url/url.h"

namespace pellora::platform::http::winhttp {

struct ExchangeOptions {
  std::chrono::milliseconds connect_timeout{30000};
  // No byte for this long while sending or receiving ends the exchange: a stalled server.
  std::chrono::milliseconds stall_timeout{60000};
  std::wstring user_agent = L"pellora";
  bool decompress = false;  // ask for gzip/deflate and undo it (where the system offers that)
};

struct Head {
  long status = 0;
  std::string status_text;
  std::vector<std::pair<std::string, std::string>> headers;  // in the order received
  std::string location;                                      // "" when none
  std::optional<std::uint64_t> content_length;
};

// The text of a WinHTTP or system error code.
std::string error_text(DWORD code);

class Exchange {
 public:
  Exchange() = default;
  ~Exchange();
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;

  // Opens the session, connection and request for `target` (http or https).
  Status open(const url::Url& target, const std::string& method, const ExchangeOptions& options);
  Status add_header(const std::string& name, const std::string& value);
  // Watches `stop` (about every 50 ms) while the exchange runs; once it answers true the request
  // is closed, which ends a blocking call at once, and stopped() is true from then on.
  void stop_when(std::function<bool()> stop);
  Status send(const std::string* body);
  Result<Head> receive_head();
  // Up to `max` bytes of the body; 0 bytes at its end.
  Result<std::size_t> read(char* buffer, std::size_t max);
  bool stopped() const { return stopped_.load(); }
  // How the session reaches the network (once open).
  const SessionAccess& access() const { return access_; }

 private:
  void close_request();
  HINTERNET session_ = nullptr, connection_ = nullptr, request_ = nullptr;
  SessionAccess access_;
  std::mutex mutex_;  // guards request_ against the watcher closing it
  std::condition_variable wake_;
  bool finished_ = false;
  std::atomic<bool> stopped_{false};
  std::thread watcher_;
};

}  // namespace pellora::platform::http::winhttp
