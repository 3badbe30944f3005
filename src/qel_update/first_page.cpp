#include "qel_update/first_page.h"

#include <memory>

namespace pellora::qel_update {
namespace {

// Whichever side comes first registers the record: the page may end before the thread starts.
std::shared_ptr<FirstPage> first_page(platform::App& app) {
  platform::state(app).manage(std::make_shared<FirstPage>());
  return platform::state(app).try_get<FirstPage>();
}

}  // namespace

void note_first_page_ended(platform::App& app) {
  const std::shared_ptr<FirstPage> page = first_page(app);
  {
    std::lock_guard lock(page->mutex);
    if (page->ended) return;
    page->ended = true;
  }
  page->ended_changed.notify_all();
}

bool wait_for_first_page(platform::App& app, std::chrono::milliseconds latest) {
  const std::shared_ptr<FirstPage> page = first_page(app);
  std::unique_lock lock(page->mutex);
  return page->ended_changed.wait_for(lock, latest, [&] { return page->ended; });
}

}  // namespace pellora::qel_update
