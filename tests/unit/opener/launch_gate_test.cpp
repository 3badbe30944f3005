#include <gtest/gtest.h>

#include "platform/opener/launch_gate.h"

namespace opener = pellora::platform::opener;
using opener::LaunchVerdict;

TEST(LaunchGate, AGestureInTheMainFrameAllowsAFrameNeverAndWithoutOneOncePerInterval) {
  const std::int64_t now = 100'000'000;
  const std::int64_t interval = opener::UNPROMPTED_LAUNCH_INTERVAL_US;
  struct Case {
    const char* name;
    opener::LaunchCircumstances circumstances;
    std::int64_t last_unprompted;
    LaunchVerdict verdict;
  };
  const Case cases[] = {
      {"click in the page",
       {.user_gesture = true, .frames_known = true},
       now,
       LaunchVerdict::Allow},
      {"click in the page, frames unknown", {.user_gesture = true}, 0, LaunchVerdict::Allow},
      {"click in a frame",
       {.user_gesture = true, .gesture_in_subframe = true, .frames_known = true},
       0,
       LaunchVerdict::Refuse},
      {"no gesture, page without frames",
       {.frames_known = true},
       0,
       LaunchVerdict::AllowUnprompted},
      {"no gesture, right after another",
       {.frames_known = true},
       now - interval + 1,
       LaunchVerdict::Refuse},
      {"no gesture, an interval later",
       {.frames_known = true},
       now - interval,
       LaunchVerdict::AllowUnprompted},
      {"no gesture, page with frames",
       {.frames_known = true, .document_has_subframes = true},
       0,
       LaunchVerdict::Refuse},
      {"no gesture, frames unknown", {}, 0, LaunchVerdict::Refuse},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(opener::judge_launch(c.circumstances, now, c.last_unprompted), c.verdict) << c.name;
  }
}
