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

// A window manager's reading of the size hints: xterm's steps above its
// base, a fixed size, bounds given alone.
TEST(PmGeometry, BoundsSizeAsTheHintsAllow) {
  struct Case {
    const char* what;
    SizeBounds bounds;
    std::int32_t width, height, expectedWidth, expectedHeight;
  };
  SizeBounds terminal;  // base 4 x 4, cells of 6 x 13
  terminal.baseWidth = terminal.baseHeight = 4;
  terminal.minWidth = 10;
  terminal.minHeight = 17;
  terminal.widthStep = 6;
  terminal.heightStep = 13;
  SizeBounds fixed;
  fixed.minWidth = fixed.maxWidth = 200;
  fixed.minHeight = fixed.maxHeight = 100;
  SizeBounds minimumOnly;  // the minimum stands for the base
  minimumOnly.minWidth = 50;
  minimumOnly.minHeight = 20;
  minimumOnly.widthStep = minimumOnly.heightStep = 10;
  const Case cases[] = {
      {"no hints", SizeBounds(), 300, 200, 300, 200},
      {"steps round down", terminal, 300, 200, 298, 199},
      {"not below the minimum", terminal, 5, 5, 10, 17},
      {"fixed", fixed, 400, 300, 200, 100},
      {"minimum as base", minimumOnly, 77, 45, 70, 40},
  };
  for (const Case& c : cases) {
    std::int32_t width = c.width, height = c.height;
    BoundSize(c.bounds, &width, &height);
    EXPECT_EQ(width, c.expectedWidth) << c.what;
    EXPECT_EQ(height, c.expectedHeight) << c.what;
  }
}

// ICCCM 4.1.5: the corner to name so that the client, framed by gravity,
// ends at 100, 200 in a frame of 5 left, 7 right, 20 top, 3 bottom.
TEST(PmGeometry, CornerByGravity) {
  Margins frame;
  frame.left = 5;
  frame.right = 7;
  frame.top = 20;
  frame.bottom = 3;
  struct Case {
    std::uint32_t gravity;
    std::int32_t x, y;
  };
  const Case cases[] = {
      {1, 95, 180},    // north-west: the frame's corner
      {5, 101, 192},   // centre: half the difference of the two sides, on each axis
      {9, 107, 203},   // south-east: the far sides
      {10, 100, 200},  // static: the client's own corner
      {0, 95, 180},    // unknown: north-west
  };
  for (const Case& c : cases) {
    std::int32_t x = 0, y = 0;
    CornerToRequest(frame, c.gravity, 100, 200, &x, &y);
    EXPECT_EQ(x, c.x) << "gravity " << c.gravity;
    EXPECT_EQ(y, c.y) << "gravity " << c.gravity;
  }
}

}  // namespace
