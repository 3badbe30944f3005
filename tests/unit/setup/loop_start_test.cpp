// The first step of a backend's event loop: which configured windows it builds, in which order,
// and what a failed build leaves behind.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "memory_platform.h"
#include "platform/loop_start.h"

namespace pellora::platform {
namespace {

WindowEntry entry(std::string label, bool create) {
  WindowEntry made;
  made.label = std::move(label);
  made.create = create;
  return made;
}

TEST(LoopStart, BuildsTheWindowsToCreateInOrderAndStopsAtTheFirstFailure) {
  App& app = memory::make_app(ShellConfig{});
  const std::vector<WindowEntry> windows = {entry("main", true), entry("later", false),
                                            entry("broken", true), entry("after", true)};
  std::vector<std::string> built;
  const BuildWindow build = [&](App& target, WindowBuilder builder) -> Status {
    EXPECT_EQ(&target, &app);
    built.push_back(builder.entry.label);
    if (builder.entry.label == "broken") return fail("no display for \"broken\"");
    return ok();
  };

  testing::internal::CaptureStderr();
  EXPECT_FALSE(build_configured_windows(app, windows, build));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "error while building the desktop shell: no display for \"broken\"\n");
  EXPECT_EQ(built, (std::vector<std::string>{"main", "broken"}));

  built.clear();
  EXPECT_TRUE(build_configured_windows(app, {windows[0], windows[1], windows[3]}, build));
  EXPECT_EQ(built, (std::vector<std::string>{"main", "after"}));
}

}  // namespace
}  // namespace pellora::platform
