// PM's coordinates (bottom left, y up) planned in X's (top left, y down).
#include <gtest/gtest.h>

#include "pm_geometry.h"

namespace {

constexpr std::int32_t kScreen = 1024;

TEST(PmGeometry, FlipsYBetweenTopAndBottomOrigins) {
  // A window at X top 100, 200 high, on a 1024-high screen: PM y 724.
  EXPECT_EQ(FlipY(100, 200, kScreen), 724);
  EXPECT_EQ(FlipY(724, 200, kScreen), 100);
}

TEST(PmGeometry, MovesToPmPositionAndSizesAroundTheBottomLeftCorner) {
  XPlace now;
  now.x = 50;
  now.y = 100;
  now.width = 300;
  now.height = 200;  // PM y 724
  struct Case {
    const char* what;
    ULONG fl;
    LONG x, y, cx, cy;
    XPlace expected;
  };
  const Case cases[] = {
      {"move", SWP_MOVE, 10, 20, 0, 0, {10, kScreen - 20 - 200, 300, 200}},
      {"size keeps PM x, y", SWP_SIZE, 0, 0, 400, 100, {50, kScreen - 724 - 100, 400, 100}},
      {"both", SWP_MOVE | SWP_SIZE, 0, 0, 640, 480, {0, kScreen - 480, 640, 480}},
      {"negative position", SWP_MOVE, -5, -5, 0, 0, {-5, kScreen + 5 - 200, 300, 200}},
  };
  for (const Case& c : cases) {
    XPlace next;
    ASSERT_TRUE(PlanPlace(now, kScreen, c.fl, c.x, c.y, c.cx, c.cy, &next)) << c.what;
    EXPECT_EQ(next.x, c.expected.x) << c.what;
    EXPECT_EQ(next.y, c.expected.y) << c.what;
    EXPECT_EQ(next.width, c.expected.width) << c.what;
    EXPECT_EQ(next.height, c.expected.height) << c.what;
  }
}

TEST(PmGeometry, RefusesWhatXCannotHold) {
  XPlace now;
  now.width = now.height = 10;
  XPlace next;
  EXPECT_FALSE(PlanPlace(now, kScreen, SWP_SIZE, 0, 0, 0, 100, &next));          // zero width
  EXPECT_FALSE(PlanPlace(now, kScreen, SWP_SIZE, 0, 0, 100, -1, &next));         // negative height
  EXPECT_FALSE(PlanPlace(now, kScreen, SWP_SIZE, 0, 0, 70000, 10, &next));       // wider than 16 bits
  EXPECT_FALSE(PlanPlace(now, kScreen, SWP_MOVE, 40000, 0, 0, 0, &next));        // beyond 16-bit x
  EXPECT_FALSE(PlanPlace(now, kScreen, SWP_MOVE, 0, -2147483647, 0, 0, &next));  // no overflow, refused
}

}  // namespace
