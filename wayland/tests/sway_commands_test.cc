// The commands for PM's changes: PM's coordinates turned into sway's, the
// title bar and borders added, the bottom-left corner kept by SIZE.
#include <gtest/gtest.h>

#include "sway_commands.h"

namespace {

// A floating window whose own area is 316x213 at (102,75) of a 1280x800
// layout, in a container of 320x240 at (100,50): PM's place (102,512).
SwayWindow Floating() {
  SwayWindow w;
  w.id = 7;
  w.floating = true;
  w.content = {102, 75, 316, 213};
  w.container = {100, 50, 320, 240};
  return w;
}

const SwayRect kBounds = {0, 0, 1280, 800};

TEST(SwayCommands, PmPlaceIsFromTheBottomLeft) {
  PmPlace p = PmPlaceOf(Floating(), kBounds);
  EXPECT_EQ(p.x, 102);
  EXPECT_EQ(p.y, 800 - 75 - 213);
  EXPECT_EQ(p.cx, 316);
  EXPECT_EQ(p.cy, 213);
}

TEST(SwayCommands, MoveAndSizeAddTheDecorationsAndKeepTheCorner) {
  struct Case {
    const char* what;
    ULONG fl;
    LONG x, y, cx, cy;
    const char* command;
  };
  const Case cases[] = {
      // The area's corner at PM (10,20): sway's top 800-20-213 = 567, less the container's 25 above.
      {"move", SWP_MOVE, 10, 20, 0, 0, "move absolute position 8 px 542 px"},
      // Bottom at 800-512 = 288 kept: the new top 288-100 = 188.
      {"size", SWP_SIZE, 0, 0, 200, 100, "resize set width 204 px height 127 px, move absolute position 100 px 163 px"},
      {"both", SWP_SIZE | SWP_MOVE, 0, 0, 200, 100, "resize set width 204 px height 127 px, move absolute position -2 px 675 px"},
  };
  for (const Case& c : cases) {
    std::string command;
    ASSERT_TRUE(PlaceCommand(Floating(), kBounds, c.fl, c.x, c.y, c.cx, c.cy, &command)) << c.what;
    EXPECT_EQ(command, c.command) << c.what;
  }
  std::string command;
  EXPECT_FALSE(PlaceCommand(Floating(), kBounds, SWP_SIZE, 0, 0, 0, 10, &command));
  EXPECT_FALSE(PlaceCommand(Floating(), kBounds, SWP_MOVE, 2000000000, 0, 0, 0, &command));
}

TEST(SwayCommands, HideRemembersAndShowPutsBack) {
  SwayWindow w = Floating();
  w.workspace = 2;
  std::string hide = HideCommand(w);
  EXPECT_EQ(hide, "mark --add _tembrial_hidden:7:f:2:100:50:320:240, move scratchpad");
  // The same window as a later run finds it in the scratchpad.
  SwayWindow hidden = w;
  hidden.inScratchpad = true;
  hidden.hiddenByUs = true;
  hidden.ourMark = "_tembrial_hidden:7:f:2:100:50:320:240";
  ASSERT_TRUE(ReadHiddenMark(hidden.ourMark, &hidden.hidden));
  EXPECT_EQ(HideCommand(hidden), "");
  EXPECT_EQ(ShowCommand(hidden),
            "scratchpad show, move container to workspace number 2, resize set width 320 px height 240 px, "
            "move absolute position 100 px 50 px, unmark _tembrial_hidden:7:f:2:100:50:320:240");
  hidden.hidden.floating = false;
  hidden.hidden.workspace = -1;
  EXPECT_EQ(ShowCommand(hidden), "scratchpad show, floating disable, unmark _tembrial_hidden:7:f:2:100:50:320:240");
  // Shown by someone else meanwhile: only our mark goes; never hidden: nothing.
  hidden.inScratchpad = false;
  EXPECT_EQ(ShowCommand(hidden), "unmark _tembrial_hidden:7:f:2:100:50:320:240");
  EXPECT_EQ(ShowCommand(w), "");
  EXPECT_EQ(ForContainer(7, "kill"), "[con_id=7] kill");
}

}  // namespace
