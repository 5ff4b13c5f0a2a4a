// Moving and sizing in PM's coordinates, planned in X's.
#include "pm_geometry.h"

// Works in 64 bits and checks the result against X's limits.
bool PlanPlace(const XPlace& now, std::int32_t parentHeight, ULONG fl, LONG x, LONG y, LONG cx, LONG cy, XPlace* next) {
  std::int64_t width = now.width, height = now.height;
  std::int64_t pmX = now.x, pmY = FlipY(now.y, now.height, parentHeight);
  if (fl & SWP_SIZE) {
    width = cx;
    height = cy;
  }
  if (fl & SWP_MOVE) {
    pmX = x;
    pmY = y;
  }
  // X's top from PM's bottom: 64 bits, so that no 32-bit argument can overflow.
  std::int64_t top = (std::int64_t)parentHeight - pmY - height;
  if (width < 1 || height < 1 || width > 0xFFFF || height > 0xFFFF) return false;
  if (pmX < INT16_MIN || pmX > INT16_MAX || top < INT16_MIN || top > INT16_MAX) return false;
  next->x = (std::int32_t)pmX;
  next->y = (std::int32_t)top;
  next->width = (std::int32_t)width;
  next->height = (std::int32_t)height;
  return true;
}
