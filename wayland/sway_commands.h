// The sway commands that carry out PM's changes of one window, built from
// what the tree says of it. Only numbers and our own marks ever go into a
// command, never a text of a window or of the user.
#pragma once

#include <cstdint>
#include <string>

#include "pm/pm.h"
#include "sway_tree.h"

// A window's place in PM's coordinates: the bottom left of its own area,
// from the bottom left of the layout's bounding box, y upwards.
struct PmPlace {
  std::int64_t x = 0, y = 0, cx = 0, cy = 0;
};

// Where the window's own area is, in PM's coordinates.
PmPlace PmPlaceOf(const SwayWindow& w, const SwayRect& bounds);
// The commands that put a floating window's own area where WinSetWindowPos
// with fl (SWP_SIZE, SWP_MOVE) and x, y, cx, cy puts it: the container is
// resized by the area plus sway's title bar and borders, and moved back
// (sway re-centres a resized window) so that sizing keeps the bottom-left
// corner, as in PM. False when the result is out of range (a size below 1).
bool PlaceCommand(const SwayWindow& w, const SwayRect& bounds, ULONG fl, LONG x, LONG y, LONG cx, LONG cy,
                  std::string* command);
// HIDE: our mark with the window's tiling, workspace and place, then the
// scratchpad. Empty when the window is in the scratchpad already.
std::string HideCommand(const SwayWindow& w);
// SHOW: out of the scratchpad, and for a window that we hid its tiling,
// workspace and place back, and our mark off. Empty when there is nothing to do.
std::string ShowCommand(const SwayWindow& w);
// The command with the criteria that select the one container.
std::string ForContainer(std::int64_t id, const std::string& command);
