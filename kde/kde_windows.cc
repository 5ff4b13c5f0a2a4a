// The facts of KWin's windows: parsing the script's answers, handles, places.
#include "kde_windows.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// Handles live in the upper half of the 32-bit range: PM's reserved handles,
// the anchor block and the queue are all small.
constexpr HWND kHandleBit = 0x80000000u;

// A whole number of the JSON value within [lo, hi], or false.
bool WholeNumber(const json& v, double lo, double hi, double* out) {
  if (!v.is_number()) return false;
  double d = v.get<double>();
  if (!std::isfinite(d) || d != std::floor(d) || d < lo || d > hi) return false;
  *out = d;
  return true;
}

// A rectangle from [x, y, width, height]; coordinates are bounded to what
// PM's LONG holds, sizes are not negative.
bool RectOf(const json& v, KwinRect* r) {
  if (!v.is_array() || v.size() != 4) return false;
  double n[4];
  constexpr double kMax = 1 << 30;
  for (int i = 0; i < 4; ++i)
    if (!WholeNumber(v[i], i < 2 ? -kMax : 0, kMax, &n[i])) return false;
  *r = {(LONG)n[0], (LONG)n[1], (LONG)n[2], (LONG)n[3]};
  return true;
}

// The first max bytes of UTF-8 text, not cutting a character in two.
std::string CutUtf8(const std::string& s, std::size_t max) {
  if (s.size() <= max) return s;
  std::size_t end = max;
  while (end > 0 && ((unsigned char)s[end] & 0xC0) == 0x80) --end;
  return s.substr(0, end);
}

bool Flag(const json& o, const char* key) {
  auto it = o.find(key);
  return it != o.end() && it->is_boolean() && it->get<bool>();
}

bool WindowOf(const json& o, std::size_t maxCaption, KwinWindow* w, std::string* reason) {
  if (!o.is_object()) {
    *reason = "a window is not an object";
    return false;
  }
  auto id = o.find("id");
  if (id == o.end() || !id->is_string() || !KwinIdIsWellFormed(id->get<std::string>())) {
    *reason = "a window has no well-formed id";
    return false;
  }
  w->id = id->get<std::string>();
  auto caption = o.find("caption");
  w->caption = caption != o.end() && caption->is_string() ? CutUtf8(caption->get<std::string>(), maxCaption) : "";
  auto owner = o.find("owner");
  w->ownerId = owner != o.end() && owner->is_string() && KwinIdIsWellFormed(owner->get<std::string>())
                   ? owner->get<std::string>()
                   : "";
  double n = 0;
  auto pid = o.find("pid");
  w->pid = pid != o.end() && WholeNumber(*pid, 0, 4294967295.0, &n) ? (PID)n : 0;
  auto stacking = o.find("stacking");
  w->stacking = stacking != o.end() && WholeNumber(*stacking, -1e15, 1e15, &n) ? (std::int64_t)n : 0;
  auto x11 = o.find("x11");
  w->x11Window = x11 != o.end() && WholeNumber(*x11, 0, 4294967295.0, &n) ? (std::uint32_t)n : 0;
  auto client = o.find("client"), frame = o.find("frame");
  if (client == o.end() || frame == o.end() || !RectOf(*client, &w->client) || !RectOf(*frame, &w->frame)) {
    *reason = "a window has no usable place";
    return false;
  }
  w->minimized = Flag(o, "minimized");
  w->active = Flag(o, "active");
  w->keepAbove = Flag(o, "keepAbove");
  w->attention = Flag(o, "attention");
  w->maximizable = Flag(o, "maximizable");
  return true;
}

}  // namespace

bool KwinIdIsWellFormed(const std::string& id) {
  static const char kShape[] = "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}";
  if (id.size() != sizeof kShape - 1) return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    char c = id[i];
    if (kShape[i] != 'x') {
      if (c != kShape[i]) return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
      return false;
    }
  }
  return true;
}

bool ParseKwinWindow(const std::string& text, std::size_t maxCaption, KwinWindow* window, std::string* reason) {
  json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded()) {
    *reason = "the answer is not JSON";
    return false;
  }
  return WindowOf(doc, maxCaption, window, reason);
}

bool ParseKwinReport(const std::string& text, std::size_t maxCaption, KwinDesktop* desktop, std::string* reason) {
  json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    *reason = "the report is not a JSON object";
    return false;
  }
  auto screens = doc.find("screens");
  auto windows = doc.find("windows");
  if (screens == doc.end() || !RectOf(*screens, &desktop->screens) || windows == doc.end() || !windows->is_array()) {
    *reason = "the report has no screens or no windows";
    return false;
  }
  desktop->windows.clear();
  std::set<std::string> seen;
  for (const json& o : *windows) {
    KwinWindow w;
    std::string why;
    // One odd entry does not cost the others their place in the list.
    if (!WindowOf(o, maxCaption, &w, &why) || !seen.insert(w.id).second) continue;
    desktop->windows.push_back(std::move(w));
  }
  // Top first: KWin's stacking numbers grow towards the top.
  std::stable_sort(desktop->windows.begin(), desktop->windows.end(),
                   [](const KwinWindow& a, const KwinWindow& b) { return a.stacking > b.stacking; });
  AssignHandles(&desktop->windows);
  return true;
}

HWND HandleFromKwinId(const std::string& id) {
  // FNV-1a over the id's hex digits in lower case, so that the spelling of the digits does not matter.
  std::uint32_t h = 2166136261u;
  for (char c : id) {
    if (c == '{' || c == '}' || c == '-') continue;
    char lower = c >= 'A' && c <= 'F' ? (char)(c - 'A' + 'a') : c;
    h = (h ^ (unsigned char)lower) * 16777619u;
  }
  return kHandleBit | (h & ~kHandleBit);
}

void AssignHandles(std::vector<KwinWindow>* windows) {
  std::vector<KwinWindow*> byId;
  for (KwinWindow& w : *windows) byId.push_back(&w);
  std::sort(byId.begin(), byId.end(), [](const KwinWindow* a, const KwinWindow* b) { return a->id < b->id; });
  std::set<HWND> taken;
  for (KwinWindow* w : byId) {
    HWND h = HandleFromKwinId(w->id);
    // The next free value in the upper half, wrapping within it.
    while (taken.count(h)) h = kHandleBit | ((h + 1) & ~kHandleBit);
    taken.insert(h);
    w->handle = h;
  }
}

SWP PmPlaceOf(const KwinRect& client, const KwinRect& screens) {
  SWP swp{};
  swp.x = client.x - screens.x;
  swp.y = (screens.y + screens.height) - (client.y + client.height);
  swp.cx = client.width;
  swp.cy = client.height;
  return swp;
}

KwinRect FrameForMove(const KwinWindow& w, const KwinRect& screens, LONG x, LONG y) {
  KwinRect f = w.frame;
  // The client's new top left in KWin's coordinates, then the decoration around it.
  std::int64_t left = (std::int64_t)screens.x + x;
  std::int64_t top = (std::int64_t)screens.y + screens.height - y - w.client.height;
  f.x = (LONG)std::clamp<std::int64_t>(left - (w.client.x - w.frame.x), -(1 << 30), 1 << 30);
  f.y = (LONG)std::clamp<std::int64_t>(top - (w.client.y - w.frame.y), -(1 << 30), 1 << 30);
  return f;
}

KwinRect FrameForSize(const KwinWindow& w, LONG cx, LONG cy) {
  KwinRect f = w.frame;
  LONG extraW = w.frame.width - w.client.width, extraH = w.frame.height - w.client.height;
  LONG bottom = w.frame.y + w.frame.height;
  f.width = (LONG)std::clamp<std::int64_t>((std::int64_t)cx + extraW, 1, 1 << 30);
  f.height = (LONG)std::clamp<std::int64_t>((std::int64_t)cy + extraH, 1, 1 << 30);
  f.y = bottom - f.height;
  return f;
}
