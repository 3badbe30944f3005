// The HTTP facility's worker pool (bounded, never waited for) and the event-loop thread check.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "platform/http/worker_pool.h"
#include "platform/loop_thread.h"

namespace pellora::platform {
namespace {

using namespace std::chrono_literals;

// A gate that blocked jobs wait at until the test opens it.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  int waiting = 0, peak = 0, done = 0;

  void pass() {
    std::unique_lock lock(mutex);
    peak = std::max(peak, ++waiting);
    changed.notify_all();
    changed.wait(lock, [&] { return open; });
    --waiting;
    ++done;
    changed.notify_all();
  }
  template <class Pred>
  bool wait_for(Pred pred) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 10s, [&] { return pred(*this); });
  }
  void release() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
};

TEST(WorkerPool, RunsEveryJobWithAtMostItsThreadsAndABoundedQueue) {
  auto gate = std::make_shared<Gate>();
  http::WorkerPool pool(2, 3);
  // Two jobs run and block; three more wait; the sixth is refused.
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(pool.submit([gate] { gate->pass(); })) << i;
  ASSERT_TRUE(gate->wait_for([](Gate& g) { return g.waiting == 2; }));
  for (int i = 2; i < 5; ++i) ASSERT_TRUE(pool.submit([gate] { gate->pass(); })) << i;
  EXPECT_FALSE(pool.submit([gate] { gate->pass(); }));
  gate->release();
  ASSERT_TRUE(gate->wait_for([](Gate& g) { return g.done == 5; }));
  EXPECT_EQ(gate->peak, 2);
  EXPECT_TRUE(pool.submit([gate] { gate->pass(); }));
  ASSERT_TRUE(gate->wait_for([](Gate& g) { return g.done == 6; }));
}

TEST(WorkerPool, GoingAwayWaitsForNoRunningJobAndDropsTheQueuedOnes) {
  auto gate = std::make_shared<Gate>();
  auto ran_late = std::make_shared<std::atomic<bool>>(false);
  {
    http::WorkerPool pool(1, 4);
    ASSERT_TRUE(pool.submit([gate] { gate->pass(); }));
    ASSERT_TRUE(pool.submit([ran_late] { *ran_late = true; }));
    ASSERT_TRUE(gate->wait_for([](Gate& g) { return g.waiting == 1; }));
  }  // returns although a job still blocks
  gate->release();
  ASSERT_TRUE(gate->wait_for([](Gate& g) { return g.done == 1; }));
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(*ran_late);
}

TEST(LoopThread, OnlyTheRecordedThreadIsTheLoopThread) {
  record_loop_thread();
  EXPECT_TRUE(on_loop_thread());
  bool elsewhere = true;
  std::thread([&] { elsewhere = on_loop_thread(); }).join();
  EXPECT_FALSE(elsewhere);
  if (loop_thread_checked()) {
    EXPECT_DEATH(std::thread([] { check_loop_thread("navigate"); }).join(),
                 "navigate called off the event-loop thread");
  }
}

}  // namespace
}  // namespace pellora::platform
