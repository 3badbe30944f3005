// The thread contract of the platform layer: a window function called off the event-loop thread
// stops the program at once, naming the function.
#include <thread>

#include <gtest/gtest.h>

#include "memory_platform.h"
#include "platform/loop_thread.h"

namespace pellora::platform {
namespace {

TEST(LoopThreadDeathTest, ACallOffTheLoopThreadStopsTheProgramNamingTheFunction) {
  if (!loop_thread_checked()) GTEST_SKIP() << "built without PELLORA_THREAD_CHECK";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        record_loop_thread();
        std::thread([] { check_loop_thread("navigate"); }).join();
      },
      "navigate called off the event-loop thread");
}

// The core records the loop thread when it builds the application, whatever the toolkit.
TEST(LoopThreadDeathTest, TheCoreChecksItsEntryPointsOnTheThreadThatBuilt) {
  if (!loop_thread_checked()) GTEST_SKIP() << "built without PELLORA_THREAD_CHECK";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        App& app = memory::make_app(ShellConfig{});
        std::thread([&] { (void)window_exists(app, "main"); }).join();
      },
      "window_exists called off the event-loop thread");
}

TEST(LoopThread, TasksAndEventsMayComeFromAnyThread) {
  App& app = memory::make_app(ShellConfig{});
  bool posted = false, emitted = false;
  std::thread([&] {
    posted = post_task(app, [](App&) {});
    emitted = emit_to(app, "main", "ping", nullptr).ok();
  }).join();
  EXPECT_TRUE(posted && emitted);
  EXPECT_EQ(memory::run_tasks(app), 2);
}

TEST(LoopThread, TheLoopThreadItselfPasses) {
  record_loop_thread();
  EXPECT_TRUE(on_loop_thread());
  check_loop_thread("navigate");  // returns
  bool elsewhere = true;
  std::thread([&] { elsewhere = on_loop_thread(); }).join();
  EXPECT_FALSE(elsewhere);
}

}  // namespace
}  // namespace pellora::platform
