#pragma once
// The first update pass waits for the main window's first page. Its TLS set-up and feed request
// take tens of milliseconds of CPU and a connection of their own, all of which the page needs more
// while it loads; once the page's load has ended (loaded or failed) the pass starts, and after
// FIRST_CHECK_LATEST at the latest, so a page that never ends its load cannot hold the check.
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/app.h"

namespace pellora::qel_update {

inline constexpr std::chrono::seconds FIRST_CHECK_LATEST{5};

// One per process, in the application's state registry: whether the first page's load has ended.
struct FirstPage {
  std::mutex mutex;
  std::condition_variable ended_changed;
  bool ended = false;  // guarded by mutex
};

// Records that the main window's first page has ended its load. Any thread; later calls change
// nothing.
void note_first_page_ended(platform::App& app);

// Waits until the first page has ended its load or `latest` has passed. True: the page ended.
bool wait_for_first_page(platform::App& app, std::chrono::milliseconds latest);

}  // namespace pellora::qel_update
