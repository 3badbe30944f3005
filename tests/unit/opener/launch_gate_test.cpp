#include <gtest/gtest.h>

#include <optional>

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

// One input of the user opens one window or hands over one address; the next input again one.
TEST(LaunchGate, OneInputOpensOneWindowOrOneAddress) {
  const std::int64_t now = 100'000'000;
  const opener::LaunchCircumstances first_click{
      .user_gesture = true, .frames_known = true, .activation = 40};
  opener::LaunchCircumstances second_click = first_click;
  second_click.activation = 90;
  std::int64_t last_unprompted = 0, consumed = 0;
  struct Step {
    const char* name;
    bool window;  // a window, else an address for the default handler
    std::optional<opener::LaunchCircumstances> circumstances;
    bool opens;
  };
  const Step steps[] = {
      {"the click's window", true, first_click, true},
      {"the same click's next window", true, first_click, false},
      {"the same click's address", false, first_click, false},
      {"the shell's own window", true, std::nullopt, true},
      {"the shell's own address", false, std::nullopt, true},
      {"the next click's address", false, second_click, true},
      {"the next click's window", true, second_click, false},
      // Each window reports its own inputs, so an earlier one (another window's) could come back
      // after a later one was used: it is taken up no more.
      {"the first click again, after the next one opened", true, first_click, false},
      {"the first click's address, after the next one opened", false, first_click, false},
      {"a window without the user's input", true, opener::LaunchCircumstances{}, false},
      {"an input the backend cannot tell apart, once", true,
       opener::LaunchCircumstances{.user_gesture = true}, true},
      {"an input the backend cannot tell apart, again", false,
       opener::LaunchCircumstances{.user_gesture = true}, true},
  };
  for (const Step& s : steps) {
    const pellora::Status status =
        s.window ? opener::gate_window(s.circumstances, consumed)
                 : opener::gate_launch(s.circumstances, now, last_unprompted, consumed);
    EXPECT_EQ(status.ok(), s.opens) << s.name;
  }
}
