// sway's command texts for PM's changes.
#include "sway_commands.h"

namespace {

// Coordinates and sizes beyond this are no place on any layout.
constexpr std::int64_t kFar = 1000000;

std::string Num(std::int64_t v) { return std::to_string(v); }

std::string MoveTo(std::int64_t x, std::int64_t y) { return "move absolute position " + Num(x) + " px " + Num(y) + " px"; }

std::string ResizeTo(std::int64_t width, std::int64_t height) {
  return "resize set width " + Num(width) + " px height " + Num(height) + " px";
}

}  // namespace

// The flip starts from the area's bottom edge: with bounds 1080 high from 0, an area at y 100 and
// 200 high gets y = 1080 - 300 = 780.
PmPlace PmPlaceOf(const SwayWindow& w, const SwayRect& b) {
  return {w.content.x - b.x, b.y + b.height - (w.content.y + w.content.height), w.content.width, w.content.height};
}

bool PlaceCommand(const SwayWindow& w, const SwayRect& b, ULONG fl, LONG x, LONG y, LONG cx, LONG cy, std::string* command) {
  PmPlace now = PmPlaceOf(w, b);
  // Values that fl leaves out stay as they are now, yet pass the range check too; on false
  // *command is untouched.
  PmPlace next = now;
  if (fl & SWP_SIZE) {
    next.cx = cx;
    next.cy = cy;
  }
  if (fl & SWP_MOVE) {
    next.x = x;
    next.y = y;
  }
  if (next.cx < 1 || next.cy < 1 || next.cx > kFar || next.cy > kFar || next.x < -kFar || next.x > kFar || next.y < -kFar ||
      next.y > kFar)
    return false;
  // The title bar and borders around the window's own area.
  std::int64_t left = w.content.x - w.container.x, top = w.content.y - w.container.y;
  std::int64_t extraWidth = w.container.width - w.content.width, extraHeight = w.container.height - w.content.height;
  // With bounds 1080 high at 0,0, a 300x200 area inset by 2 and 24 in its container and moved to
  // 50,100 has its top at 1080 - 100 - 200 = 780, so the container goes to 48,756.
  std::int64_t contentTop = b.y + b.height - next.y - next.cy;
  command->clear();
  if (fl & SWP_SIZE) *command = ResizeTo(next.cx + extraWidth, next.cy + extraHeight) + ", ";
  *command += MoveTo(b.x + next.x - left, contentTop - top);
  return true;
}

std::string HideCommand(const SwayWindow& w) {
  if (w.inScratchpad) return "";
  HiddenPlace place;
  place.con = w.id;
  place.floating = w.floating;
  place.workspace = w.workspace;
  place.container = w.container;
  return "mark --add " + HiddenMark(place) + ", move scratchpad";
}

// A window in the scratchpad without our mark is only shown; one with our mark but already out of
// it only loses the mark.
std::string ShowCommand(const SwayWindow& w) {
  std::string command;
  if (w.inScratchpad) command = "scratchpad show";
  if (!w.hiddenByUs) return command;
  if (w.inScratchpad) {
    const HiddenPlace& p = w.hidden;
    if (p.workspace >= 0) command += ", move container to workspace number " + Num(p.workspace);
    if (p.floating) command += ", " + ResizeTo(p.container.width, p.container.height) + ", " + MoveTo(p.container.x, p.container.y);
    else command += ", floating disable";
    command += ", ";
  }
  return command + "unmark " + w.ourMark;
}

// The criteria hold across commands joined by commas, but a semicolon would end them, so the
// builders above join with commas only.
std::string ForContainer(std::int64_t id, const std::string& command) { return "[con_id=" + Num(id) + "] " + command; }
