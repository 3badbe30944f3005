#pragma once
// One HTTP hop on libsoup 3, on the calling (worker) thread, for the web content client and the
// updater. The web engine maps libsoup and GIO's TLS in this process already, so these cost the
// start-up nothing. Every session is used on the thread that made it, with a main context of its
// own; redirects are never followed here, each caller judges every hop itself.
#include <libsoup/soup.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/result.h"

namespace pellora::platform::http::soup {

struct Unref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
// The sole owner of one GObject reference (the GTK backend's shared references are another type).
template <class T>
using UniqueObject = std::unique_ptr<T, Unref>;

// Makes a main context of its own the thread's default while it lives: libsoup ties a session to
// the context current where it is made.
class ThreadContext {
 public:
  ThreadContext();
  ~ThreadContext();
  ThreadContext(const ThreadContext&) = delete;
  ThreadContext& operator=(const ThreadContext&) = delete;

 private:
  GMainContext* context_;
};

struct SessionSettings {
  std::string ca_file;  // empty: the system's trust store, read once for the whole process
  std::chrono::seconds stall_timeout{60};  // one read or write waiting this long fails
  bool decode_content = true;              // ask for gzip, deflate and brotli and undo them
  std::string user_agent;                  // empty: libsoup's own
};

Result<UniqueObject<SoupSession>> open_session(const SessionSettings& settings);

enum class Stop { none, cancelled, deadline, connect_timeout };

// Ends an exchange from a thread of its own: when the caller's flag is set, when the deadline
// passes, or when the request has not been written (so no connection was made) within the connect
// time-out. Blocking libsoup calls only return early through their GCancellable.
class Watch {
 public:
  struct Limits {
    const std::atomic<bool>* cancelled = nullptr;
    std::optional<std::chrono::steady_clock::time_point> deadline;
    std::chrono::milliseconds connect_timeout{30000};
  };
  explicit Watch(Limits limits);
  ~Watch();
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

  GCancellable* cancellable() const { return cancellable_.get(); }
  // A new hop: its connection has the connect time-out again.
  void start_hop();
  // The request went out, so the hop is connected.
  void connected();
  Stop stop() const { return stop_.load(); }

 private:
  void run();

  Limits limits_;
  UniqueObject<GCancellable> cancellable_;
  std::atomic<Stop> stop_{Stop::none};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::optional<std::chrono::steady_clock::time_point> connect_by_;
  std::thread thread_;
};

struct OutgoingRequest {
  std::string method = "GET";
  std::string address;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;
};

struct Hop {
  UniqueObject<SoupMessage> message;
  UniqueObject<GInputStream> body;
};

// Sends one request and returns once the answer's headers are in; the body is read from `body`.
// A failure carries GIO's or libsoup's description.
Result<Hop> send(SoupSession* session, const OutgoingRequest& request, Watch& watch);

// Reads the body a block at a time into `take`, which returns false to stop reading early. A body
// that ends before its announced length is a failure.
Status read_body(Hop& hop, GCancellable* cancellable,
                 const std::function<bool(std::string_view)>& take);

// The status line's reason phrase; HTTP/2 answers have none.
std::string reason(SoupMessage* message);

// A header of the answer, nullopt when absent.
std::optional<std::string> response_header(SoupMessage* message, const char* name);

}  // namespace pellora::platform::http::soup
