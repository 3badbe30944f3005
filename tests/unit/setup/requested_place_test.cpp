// Where a new window goes before its saved place is put back, on every backend: the builder's
// position, then the entry's x and y, then the place a page's window.open asked for.
#include <optional>

#include <gtest/gtest.h>

#include "platform/core/requested_place.h"

namespace pellora::platform {
namespace {

TEST(RequestedPlace, BuilderThenEntryThenThePagesRequest) {
  struct Case {
    const char* what;
    std::optional<Point> builder, entry, page;
    std::optional<double> entry_x_only;
    std::optional<Point> expected;
  };
  const Point builder{10, 20}, entry{30, 40}, page{50, 60};
  const Case cases[] = {
      {"the builder's position wins", builder, entry, page, {}, builder},
      {"the entry's place goes before the page's request", {}, entry, page, {}, entry},
      {"an entry with x alone names no place", {}, {}, page, 30, page},
      {"the page's request alone", {}, {}, page, {}, page},
      {"the entry's origin is a place", {}, Point{0, 0}, page, {}, Point{0, 0}},
      {"nothing asked: centring or the system's placement", {}, {}, {}, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    WindowBuilder built;
    built.position = c.builder;
    if (c.entry) {
      built.entry.x = c.entry->x;
      built.entry.y = c.entry->y;
    }
    if (c.entry_x_only) built.entry.x = *c.entry_x_only;
    if (c.page) built.features = WindowFeatures{c.page, std::nullopt, "main", nullptr};
    const std::optional<Point> place = core::requested_place(built);
    ASSERT_EQ(place.has_value(), c.expected.has_value()) << c.what;
    if (place) {
      EXPECT_EQ(place->x, c.expected->x) << c.what;
      EXPECT_EQ(place->y, c.expected->y) << c.what;
    }
  }
}

}  // namespace
}  // namespace pellora::platform
