#include "platform/loop_thread.h"

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "base/log.h"

namespace pellora::platform {
namespace {

std::atomic<std::thread::id>& loop_thread() {
  static std::atomic<std::thread::id> id{};
  return id;
}

}  // namespace

void record_loop_thread() { loop_thread().store(std::this_thread::get_id()); }

bool on_loop_thread() {
  const std::thread::id recorded = loop_thread().load();
  return recorded == std::thread::id{} || recorded == std::this_thread::get_id();
}

#ifdef PELLORA_THREAD_CHECK
bool loop_thread_checked() { return true; }

void check_loop_thread(std::string_view entry_point) {
  if (on_loop_thread()) return;
  log_line(std::string(entry_point) + " called off the event-loop thread");
  std::abort();
}
#else
bool loop_thread_checked() { return false; }

void check_loop_thread(std::string_view) {}
#endif

}  // namespace pellora::platform
