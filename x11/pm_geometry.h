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

// The bounds that a client's WM_NORMAL_HINTS set on its size (ICCCM 4.1.2.3):
// 0 for a bound that is not given; an increment of 1 for none.
struct SizeBounds {
  std::int32_t minWidth = 0, minHeight = 0;
  std::int32_t maxWidth = 0, maxHeight = 0;
  std::int32_t baseWidth = 0, baseHeight = 0;
  std::int32_t widthStep = 1, heightStep = 1;
};

// The size nearest to width x height that the bounds allow, as a window
// manager makes it: within minimum and maximum, and a whole number of steps
// above the base (the base is the minimum where only one of them is given).
void BoundSize(const SizeBounds& bounds, std::int32_t* width, std::int32_t* height);

// How far a window manager's frame (or a GTK window's shadow) reaches beyond
// the client window on each side.
struct Margins {
  std::int32_t left = 0, right = 0, top = 0, bottom = 0;
};

// A window's outer corner in X's coordinates.
struct Corner {
  std::int32_t x = 0, y = 0;
};

// ICCCM's win_gravity values that differ in how a request is read.
constexpr std::uint32_t kNorthWestGravity = 1;
constexpr std::uint32_t kStaticGravity = 10;

// The outer corner to name in a configure request so that, once a window
// manager has placed the frame by the window's gravity (ICCCM 4.1.5), the
// client window's outer corner is at x, y; frame is what the frame adds on
// each side. Gravities outside 1-10 count as north-west, as ICCCM's default.
void CornerToRequest(const Margins& frame, std::uint32_t gravity, std::int32_t x, std::int32_t y, std::int32_t* requestX,
                     std::int32_t* requestY);
