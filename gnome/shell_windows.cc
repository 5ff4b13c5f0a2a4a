// Handles and places of GNOME Shell's windows.
#include "shell_windows.h"

#include <algorithm>
#include <set>

namespace {

constexpr HWND kHandleBase = 0x40000000u;
constexpr HWND kHandleBits = 0x3FFFFFFFu;
// Bound for computed coordinates: sums are made in 64 bits and cut to this range, so narrowing to
// LONG cannot overflow.
constexpr std::int64_t kFar = 1 << 30;

LONG Clamped(std::int64_t v) { return (LONG)std::clamp<std::int64_t>(v, -kFar, kFar); }

}  // namespace

HWND HandleFromShellId(std::uint64_t id) { return kHandleBase | (HWND)(id & kHandleBits); }

void AssignShellHandles(std::vector<ShellWindow>* windows) {
  std::vector<ShellWindow*> byId;
  for (ShellWindow& w : *windows) byId.push_back(&w);
  // Sorts pointers, so the caller's list keeps its top-first order.
  std::sort(byId.begin(), byId.end(), [](const ShellWindow* a, const ShellWindow* b) { return a->id < b->id; });
  std::set<HWND> taken;
  for (ShellWindow* w : byId) {
    // The search below ends only while the range has a free value; ReadList's kMaxWindows cap
    // keeps far below its 2^30.
    HWND h = HandleFromShellId(w->id);
    while (taken.count(h)) h = kHandleBase | ((h + 1) & kHandleBits);
    taken.insert(h);
    w->handle = h;
  }
}

SWP PmPlaceOf(const ShellRect& frame, LONG boxHeight) {
  SWP swp{};
  swp.x = frame.x;
  // Box 1024, frame y 20, height 300: 1024 - 20 - 300 = 704.
  swp.y = Clamped((std::int64_t)boxHeight - frame.y - frame.height);
  swp.cx = frame.width;
  swp.cy = frame.height;
  return swp;
}

ShellRect FrameForMove(const ShellRect& frame, LONG boxHeight, LONG x, LONG y) {
  ShellRect f = frame;
  f.x = Clamped(x);
  f.y = Clamped((std::int64_t)boxHeight - y - frame.height);
  return f;
}

ShellRect FrameForSize(const ShellRect& frame, LONG cx, LONG cy) {
  ShellRect f = frame;
  f.width = Clamped(cx);
  f.height = Clamped(cy);
  // Uses the clamped height. Bottom edge 20 + 300 = 320, new height 500: y becomes -180.
  f.y = Clamped((std::int64_t)frame.y + frame.height - f.height);
  return f;
}
