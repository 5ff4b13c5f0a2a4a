// PM's window coordinates on X11. PM puts the origin at the bottom left of
// the parent with y growing upwards; X puts it at the top left with y growing
// downwards. A window's PM position is the bottom-left corner of its outer
// rectangle (border included), its size the inside of the border.
#pragma once

#include <cstdint>

#include "pm/pm.h"

// A window's rectangle as X has it: the outer top-left corner in the parent's
// coordinates, and the size inside the border.
struct XPlace {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// PM's y of a window at X top y with height h in a parent of height parentHeight
// (the same formula turns PM's y back into X's top).
inline std::int32_t FlipY(std::int32_t y, std::int32_t height, std::int32_t parentHeight) {
  return parentHeight - y - height;
}

// Where WinSetWindowPos with fl (SWP_MOVE, SWP_SIZE) and x, y, cx, cy puts a
// window that is now at place: moving sets the PM position, sizing keeps it
// (so the bottom-left corner stays, as in PM). False when the result does not
// fit X's 16-bit coordinates and sizes or a size is below 1.
bool PlanPlace(const XPlace& now, std::int32_t parentHeight, ULONG fl, LONG x, LONG y, LONG cx, LONG cy, XPlace* next);
