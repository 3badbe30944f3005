// Fitting a saved place onto the monitors connected now.
#include "platform/window_state/placement.h"

#include <gtest/gtest.h>

#include <climits>

namespace pellora::platform::window_state {
namespace {

// Two monitors side by side; the second is primary and has a 40-pixel panel at its top.
Monitors two_monitors() {
  Monitors m;
  m.list.push_back({{0, 0, 1280, 1024}, {0, 0, 1280, 1024}});
  m.list.push_back({{1280, 0, 1920, 1080}, {1280, 40, 1920, 1040}});
  m.primary = 1;
  return m;
}

struct Case {
  const char* what;
  Placement saved;
  FrameExtent frame;
  Placement expected;
};

TEST(FitToMonitors, KeepsUsablePlacesAndMovesTheRestOnScreen) {
  const Case cases[] = {
      {"fully on the first monitor", {100, 100, 800, 600}, {16, 59}, {100, 100, 800, 600}},
      {"on the second monitor", {1400, 200, 800, 600}, {16, 59}, {1400, 200, 800, 600}},
      {"straddling both monitors", {1000, 50, 800, 600}, {16, 59}, {1000, 50, 800, 600}},
      {"top edge mostly off to the left but 100 pixels still on",
       {-716, 10, 800, 600},
       {16, 59},
       {-716, 10, 800, 600}},
      // Centred in the primary monitor's work area.
      {"on a monitor that is gone",
       {5000, 3000, 800, 600},
       {16, 59},
       {1280 + 552, 40 + 190, 800, 600}},
      {"title bar above every monitor",
       {100, -45, 800, 600},
       {0, 0},
       {1280 + 560, 40 + 220, 800, 600}},
      {"only 99 pixels of the top edge on screen",
       {-717, 10, 800, 600},
       {16, 59},
       {1280 + 552, 40 + 190, 800, 600}},
      // Larger than its monitor: shrunk to the work area less the frame; a place on it is kept.
      {"taller than the work area", {1300, 40, 800, 5000}, {16, 59}, {1300, 40, 800, 1040 - 59}},
      // Made smaller to fit, it also moves wholly onto the work area it was shrunk to.
      {"wider and taller than the first monitor, hanging off its right and bottom",
       {100, 80, 1300, 1100},
       {16, 59},
       {0, 0, 1280 - 16, 1024 - 59}},
      {"wider than the second monitor, hanging off its right",
       {1500, 300, 2000, 600},
       {16, 59},
       {1280, 300, 1920 - 16, 600}},
      {"taller than the second monitor, hanging off its bottom",
       {1400, 500, 800, 1100},
       {16, 59},
       {1400, 40, 800, 1040 - 59}},
      {"wider and taller than everything, off screen",
       {INT_MIN, INT_MAX, INT_MAX, INT_MAX},
       {16, 59},
       {1280, 40, 1920 - 16, 1040 - 59}},
      {"zero size", {10, 10, 0, 0}, {0, 0}, {10, 10, 1, 1}},
  };
  for (const Case& c : cases) {
    const Placement got = fit_to_monitors(two_monitors(), c.saved, c.frame);
    EXPECT_EQ(got.x, c.expected.x) << c.what;
    EXPECT_EQ(got.y, c.expected.y) << c.what;
    EXPECT_EQ(got.width, c.expected.width) << c.what;
    EXPECT_EQ(got.height, c.expected.height) << c.what;
  }
}

TEST(FitToMonitors, TrustsTheFileWithoutMonitorInformation) {
  const Placement saved{-9000, 9000, 123, 456};
  const Placement got = fit_to_monitors(Monitors{}, saved, {16, 59});
  EXPECT_EQ(got.x, saved.x);
  EXPECT_EQ(got.y, saved.y);
  EXPECT_EQ(got.width, saved.width);
  EXPECT_EQ(got.height, saved.height);
}

}  // namespace
}  // namespace pellora::platform::window_state
