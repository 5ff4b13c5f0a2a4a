// The handles that GNOME Shell's window ids give, and PM's coordinates of its frames.
#include "shell_windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

std::vector<ShellWindow> Windows(std::initializer_list<std::uint64_t> ids) {
  std::vector<ShellWindow> windows;
  for (std::uint64_t id : ids) {
    ShellWindow w;
    w.id = id;
    windows.push_back(w);
  }
  return windows;
}

TEST(ShellHandles, MutterIdsGiveTheirLowBitsClearOfReservedHandles) {
  // The low 30 bits above 0x40000000, whatever the bits above them.
  EXPECT_EQ(HandleFromShellId(0x100000000ull), 0x40000000u);
  EXPECT_EQ(HandleFromShellId(0x10000002Aull), 0x4000002Au);
  // Bits above the 30th do not reach the handle: never a menu handle (0x80000000 up) nor a small reserved one.
  EXPECT_EQ(HandleFromShellId(0xFFFFFFFFFFFFFFFFull), 0x7FFFFFFFu);
  EXPECT_EQ(HandleFromShellId(7), 0x40000007u);
}

TEST(ShellHandles, ClashesResolveByIdOrderWhateverTheListOrder) {
  // Three ids with the same low 30 bits, and one that takes the next value first.
  const std::uint64_t a = 0x100000005ull, b = 0x140000005ull, c = 0x180000005ull, d = 0x100000006ull;
  std::vector<ShellWindow> one = Windows({c, a, d, b}), two = Windows({b, d, a, c});
  AssignShellHandles(&one);
  AssignShellHandles(&two);
  auto handleOf = [](const std::vector<ShellWindow>& ws, std::uint64_t id) {
    return std::find_if(ws.begin(), ws.end(), [&](const ShellWindow& w) { return w.id == id; })->handle;
  };
  for (std::uint64_t id : {a, b, c, d}) EXPECT_EQ(handleOf(one, id), handleOf(two, id)) << std::hex << id;
  EXPECT_EQ(handleOf(one, a), 0x40000005u);
  EXPECT_EQ(handleOf(one, d), 0x40000006u);
  EXPECT_EQ(handleOf(one, b), 0x40000007u);
  EXPECT_EQ(handleOf(one, c), 0x40000008u);
}

TEST(ShellHandles, AClashAtTheRangesEndWrapsWithinIt) {
  std::vector<ShellWindow> ws = Windows({0x13FFFFFFFull, 0x17FFFFFFFull});
  AssignShellHandles(&ws);
  EXPECT_EQ(ws[0].handle, 0x7FFFFFFFu);
  EXPECT_EQ(ws[1].handle, 0x40000000u);
}

TEST(ShellPlaces, PmCoordinatesCountFromTheBoxBottom) {
  // A 1280x1024 box; a 400x300 frame whose top left is at (10, 20) in the shell's coordinates.
  SWP p = PmPlaceOf({10, 20, 400, 300}, 1024);
  EXPECT_EQ(p.x, 10);
  EXPECT_EQ(p.y, 1024 - 20 - 300);
  EXPECT_EQ(p.cx, 400);
  EXPECT_EQ(p.cy, 300);
}

TEST(ShellPlaces, MoveAndSizeKeepWhatPmKeeps) {
  const ShellRect frame{10, 20, 400, 300};
  // MOVE puts the bottom left corner at PM's (x, y); the size stays.
  ShellRect moved = FrameForMove(frame, 1024, 100, 50);
  SWP back = PmPlaceOf(moved, 1024);
  EXPECT_EQ(back.x, 100);
  EXPECT_EQ(back.y, 50);
  EXPECT_EQ(moved.width, 400);
  EXPECT_EQ(moved.height, 300);
  // SIZE keeps the bottom left corner.
  ShellRect sized = FrameForSize(frame, 200, 500);
  SWP before = PmPlaceOf(frame, 1024), after = PmPlaceOf(sized, 1024);
  EXPECT_EQ(after.x, before.x);
  EXPECT_EQ(after.y, before.y);
  EXPECT_EQ(after.cx, 200);
  EXPECT_EQ(after.cy, 500);
  // Far-off numbers stay within what the interface's 32-bit numbers carry.
  ShellRect far = FrameForMove(frame, 1024, 2147483647, -2147483647);
  EXPECT_LE(far.x, 1 << 30);
  EXPECT_LE(far.y, 1 << 30);
}

}  // namespace
