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

namespace {

// One side's size: within the bounds, then in whole steps above the base
// (rounded down, but not below the minimum).
std::int32_t BoundOne(std::int32_t size, std::int32_t minimum, std::int32_t maximum, std::int32_t base, std::int32_t step) {
  if (minimum <= 0) minimum = base;
  if (base <= 0) base = minimum;
  if (size < minimum) size = minimum;
  if (maximum > 0 && size > maximum) size = maximum;
  if (step > 1 && size > base) {
    size = base + (size - base) / step * step;
    if (size < minimum) size += step;
  }
  return size < 1 ? 1 : size;
}

// The client's place along one axis by gravity's third of it: 0 near the
// origin (west, north), 1 the middle, 2 the far side (east, south).
std::int32_t Along(int third, std::int32_t near, std::int32_t far, std::int32_t position) {
  if (third == 0) return position - near;
  if (third == 1) return position - (near - far) / 2;
  return position + far;
}

}  // namespace

void BoundSize(const SizeBounds& b, std::int32_t* width, std::int32_t* height) {
  *width = BoundOne(*width, b.minWidth, b.maxWidth, b.baseWidth, b.widthStep);
  *height = BoundOne(*height, b.minHeight, b.maxHeight, b.baseHeight, b.heightStep);
}

// ICCCM: the frame's reference point (a corner, an edge's middle or the
// centre, by gravity 1-9) goes where that point of the client would be
// without a frame; static gravity keeps the client's own corner.
void CornerToRequest(const Margins& frame, std::uint32_t gravity, std::int32_t x, std::int32_t y, std::int32_t* requestX,
                     std::int32_t* requestY) {
  if (gravity == kStaticGravity) {
    *requestX = x;
    *requestY = y;
    return;
  }
  if (gravity < 1 || gravity > 9) gravity = kNorthWestGravity;
  int column = (int)(gravity - 1) % 3, row = (int)(gravity - 1) / 3;
  *requestX = Along(column, frame.left, frame.right, x);
  *requestY = Along(row, frame.top, frame.bottom, y);
}
