// Window enumeration, queries and changes of the simulated PM. HWND_DESKTOP
// and HWND_OBJECT are pseudo windows: they can be enumerated and queried
// (no text, no owner), but the desktop file holds no state for them, so the
// changes that would need some (position, text, activation, flashing)
// refuse them with the invalid-window error.
#include <algorithm>
#include <cstring>

#include "common/utf8_cut.h"
#include "pm/pm.h"
#include "sim_ops.h"
#include "sim_state.h"

namespace {

bool IsPseudo(HWND hwnd) { return hwnd == HWND_DESKTOP || hwnd == HWND_OBJECT; }

// The desktop's size when the file sets no SV_CXSCREEN (20) / SV_CYSCREEN (21).
constexpr LONG kScreenCx = 1024, kScreenCy = 768;

// Destroys every vanishing window: the enumeration of the desktop's children
// that saw them has ended, and by the time they are examined they are gone.
void DestroyVanishingWindows(SimState& s) {
  bool any = false;
  for (SimWindow& w : s.desk.windows)
    if (!w.destroyed() && w.vanishes()) {
      DestroyWindowTree(s.desk, w.hwnd);
      any = true;
    }
  if (any) {
    DestroyUnreachableMenus(s.desk);
    s.changed = true;
  }
}

// Makes hwnd the active window and the one before it deactivated.
void Activate(SimState& s, SimWindow& win) {
  if (s.desk.active != win.hwnd)
    if (SimWindow* previous = FindLiveWindow(s.desk, s.desk.active)) ChangeFlag(s, previous, SimWindow::kDeactivated, true);
  Change(s, &s.desk.active, win.hwnd);
  ChangeFlag(s, &win, SimWindow::kDeactivated, false);
}

// The sibling just after (step +1) or just before (step -1) the window, or 0.
// It walks the sibling list, so only the queries that ask for a neighbour pay for it.
HWND Sibling(SimDesktop& desk, const SimWindow& win, int step) {
  std::vector<HWND>* siblings = SiblingList(desk, win);
  if (!siblings) return 0;
  std::size_t at = (std::size_t)(std::find(siblings->begin(), siblings->end(), win.hwnd) - siblings->begin());
  if (at == siblings->size()) return 0;
  if (step > 0) return at + 1 < siblings->size() ? (*siblings)[at + 1] : 0;
  return at > 0 ? (*siblings)[at - 1] : 0;
}

}  // namespace

HENUM SimBeginEnumWindows(SimState& s, HWND hwnd) {
  HENUM henum = 0;
  SimEnum e;
  e.parent = hwnd;
  bool ok = true;
  if (hwnd == HWND_DESKTOP) e.snapshot = s.desk.top;
  else if (hwnd == HWND_OBJECT) {
    // Inline sub-menus hang below the object window but are never enumerated.
  } else if (SimWindow* win = WindowOrError(s, hwnd)) e.snapshot = s.desk.Children(*win);
  else ok = false;
  if (!s.desk.unlisted.empty())
    std::erase_if(e.snapshot, [&s](HWND h) { return s.desk.unlisted.count(h) != 0; });
  if (ok) {
    henum = e.henum = 0x00030000 + (++s.enumsBegun & 0xFFFF);
    s.enums.push_back(std::move(e));
  }
  return henum;
}

HWND SimGetNextWindow(SimState& s, HENUM henum) {
  HWND next = 0;
  auto it = std::find_if(s.enums.begin(), s.enums.end(), [henum](const SimEnum& e) { return e.henum == henum; });
  if (it == s.enums.end()) RecordError(kErrInvalidEnum, "Invalid enumeration handle");
  else if (it->next < it->snapshot.size()) next = it->snapshot[it->next++];
  return next;
}

BOOL SimEndEnumWindows(SimState& s, HENUM henum) {
  BOOL ok = FALSE;
  auto it = std::find_if(s.enums.begin(), s.enums.end(), [henum](const SimEnum& e) { return e.henum == henum; });
  if (it == s.enums.end()) RecordError(kErrInvalidEnum, "Invalid enumeration handle");
  else {
    bool desktop = it->parent == HWND_DESKTOP;
    s.enums.erase(it);
    if (desktop) DestroyVanishingWindows(s);
    ok = TRUE;
  }
  return ok;
}

LONG SimQueryWindowText(SimState& s, HWND hwnd, LONG cchBufferMax, PCH pchBuffer) {
  LONG copied = 0;
  if (pchBuffer && cchBufferMax > 0) pchBuffer[0] = '\0';
  if (!IsPseudo(hwnd)) {
    if (SimWindow* win = WindowOrError(s, hwnd)) {
      if (pchBuffer && cchBufferMax > 0) {
        // A PM text ends at its first zero byte: a text that begins with one is no text.
        // The cut never splits a UTF-8 character, as the real backends' never
        // does, so that a captured desktop reads back as the real one did.
        const std::string& text = s.desk.Text(*win);
        std::size_t n = Utf8CutLength(text.data(), std::min(text.find('\0'), text.size()), (std::size_t)cchBufferMax - 1);
        std::memcpy(pchBuffer, text.data(), n);
        pchBuffer[n] = '\0';
        copied = (LONG)n;
      }
    }
  }
  return copied;
}

HWND SimQueryWindow(SimState& s, HWND hwnd, LONG cmd) {
  HWND result = 0;
  bool known = cmd == QW_NEXT || cmd == QW_PREV || cmd == QW_TOP || cmd == QW_BOTTOM || cmd == QW_OWNER ||
               cmd == QW_PARENT || cmd == QW_FRAMEOWNER;
  if (!known) RecordOutOfRange();
  else if (IsPseudo(hwnd)) {
    if (hwnd == HWND_DESKTOP && !s.desk.top.empty())
      result = cmd == QW_TOP ? s.desk.top.front() : cmd == QW_BOTTOM ? s.desk.top.back() : 0;
  } else if (SimWindow* win = WindowOrError(s, hwnd)) {
    auto live = [&s](HWND h) { return FindLiveWindow(s.desk, h) ? h : 0; };
    switch (cmd) {
      case QW_NEXT: result = Sibling(s.desk, *win, +1); break;
      case QW_PREV: result = Sibling(s.desk, *win, -1); break;
      case QW_TOP: if (!s.desk.Children(*win).empty()) result = s.desk.Children(*win).front(); break;
      case QW_BOTTOM: if (!s.desk.Children(*win).empty()) result = s.desk.Children(*win).back(); break;
      case QW_OWNER: result = live(s.desk.Info(*win).owner); break;
      case QW_FRAMEOWNER: result = live(s.desk.Info(*win).frameOwner); break;
      case QW_PARENT: result = win->parent ? win->parent : HWND_OBJECT; break;
    }
  }
  return result;
}

BOOL SimQueryWindowPos(SimState& s, HWND hwnd, PSWP pswp) {
  BOOL ok = FALSE;
  SWP swp{};
  swp.hwnd = hwnd;
  if (!pswp) RecordOutOfRange();
  else if (IsPseudo(hwnd)) {
    auto sv = [&s](LONG i, LONG dflt) { auto it = s.desk.sysValues.find(i); return it == s.desk.sysValues.end() ? dflt : it->second; };
    if (hwnd == HWND_DESKTOP) {
      swp.cx = sv(20, kScreenCx);
      swp.cy = sv(21, kScreenCy);
    }
    swp.hwndInsertBehind = HWND_TOP;
    ok = TRUE;
  } else if (SimWindow* win = WindowOrError(s, hwnd)) {
    swp.fl = (win->minimized() ? SWP_MINIMIZE : 0) | (win->maximized() ? SWP_MAXIMIZE : 0) |
             (win->hidden() ? SWP_HIDE : 0) | (win->deactivated() ? SWP_DEACTIVATE : 0);
    const SimWindowMore& more = s.desk.Info(*win);
    swp.x = more.x;
    swp.y = more.y;
    swp.cx = more.cx;
    swp.cy = more.cy;
    HWND above = Sibling(s.desk, *win, -1);
    swp.hwndInsertBehind = above ? above : HWND_TOP;
    ok = TRUE;
  }
  if (ok) *pswp = swp;
  return ok;
}

HWND SimWindowFromID(SimState& s, HWND hwndParent, ULONG id) {
  HWND found = 0;
  const std::vector<HWND>* children = nullptr;
  if (hwndParent == HWND_DESKTOP) children = &s.desk.top;
  else if (hwndParent != HWND_OBJECT)
    if (SimWindow* win = WindowOrError(s, hwndParent)) children = &s.desk.Children(*win);
  if (children)
    for (HWND c : *children)
      if (SimWindow* child = FindLiveWindow(s.desk, c); child && s.desk.Info(*child).id == id) {
        found = c;
        break;
      }
  return found;
}

BOOL SimQueryWindowProcess(SimState& s, HWND hwnd, PPID ppid, PTID ptid) {
  BOOL ok = FALSE;
  PID pid = 1;  // the pseudo windows belong to the shell, process 1
  TID tid = 1;
  SimWindow* win = IsPseudo(hwnd) ? nullptr : WindowOrError(s, hwnd);
  if (win || IsPseudo(hwnd)) {
    if (win) {
      pid = s.desk.Pid(*win);
      tid = s.desk.Tid(*win);
    }
    if (ppid) *ppid = pid;
    if (ptid) *ptid = tid;
    ok = TRUE;
  }
  return ok;
}

BOOL SimSetWindowPos(SimState& s, HWND hwnd, HWND hwndInsertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl) {
  BOOL ok = FALSE;
  if (SimWindow* win = WindowOrError(s, hwnd)) {
    std::vector<HWND>* siblings = SiblingList(s.desk, *win);
    bool placeable = true;
    if (fl & SWP_ZORDER) {
      // The window goes to the top, the bottom, or right behind a sibling.
      bool sibling = siblings && hwndInsertBehind != hwnd &&
                     std::find(siblings->begin(), siblings->end(), hwndInsertBehind) != siblings->end();
      placeable = siblings && (hwndInsertBehind == HWND_TOP || hwndInsertBehind == HWND_BOTTOM || sibling);
    }
    if (!placeable) RecordOutOfRange();
    else {
      if (fl & SWP_MINIMIZE) { ChangeFlag(s, win, SimWindow::kMinimized, true); ChangeFlag(s, win, SimWindow::kMaximized, false); }
      if (fl & SWP_MAXIMIZE) { ChangeFlag(s, win, SimWindow::kMaximized, true); ChangeFlag(s, win, SimWindow::kMinimized, false); }
      if (fl & SWP_RESTORE) { ChangeFlag(s, win, SimWindow::kMinimized, false); ChangeFlag(s, win, SimWindow::kMaximized, false); }
      if (fl & SWP_HIDE) ChangeFlag(s, win, SimWindow::kHidden, true);
      if (fl & SWP_SHOW) ChangeFlag(s, win, SimWindow::kHidden, false);
      // The position is kept aside only once it is not all zero.
      auto place = [&](LONG SimWindowMore::*field, LONG value) {
        if (s.desk.Info(*win).*field != value) Change(s, &(s.desk.More(*win).*field), value);
      };
      if (fl & SWP_SIZE) { place(&SimWindowMore::cx, cx); place(&SimWindowMore::cy, cy); }
      if (fl & SWP_MOVE) { place(&SimWindowMore::x, x); place(&SimWindowMore::y, y); }
      if (fl & SWP_ZORDER) {
        std::vector<HWND> order = *siblings;
        order.erase(std::find(order.begin(), order.end(), hwnd));
        auto at = hwndInsertBehind == HWND_TOP ? order.begin()
                  : hwndInsertBehind == HWND_BOTTOM ? order.end()
                  : std::find(order.begin(), order.end(), hwndInsertBehind) + 1;
        order.insert(at, hwnd);
        Change(s, siblings, order);
      }
      if (fl & SWP_DEACTIVATE) ChangeFlag(s, win, SimWindow::kDeactivated, true);
      if (fl & SWP_ACTIVATE) Activate(s, *win);
      ok = TRUE;
    }
  }
  return ok;
}

BOOL SimSetWindowText(SimState& s, HWND hwnd, PCSZ pszText) {
  BOOL ok = FALSE;
  if (SimWindow* win = WindowOrError(s, hwnd)) {
    std::string text(pszText ? pszText : "");
    if (s.desk.Text(*win) != text) Change(s, &s.desk.Texts(*win).text, text);
    ok = TRUE;
  }
  return ok;
}

BOOL SimSetActiveWindow(SimState& s, HWND /*hwndDesktop*/, HWND hwnd) {
  BOOL ok = FALSE;
  if (SimWindow* win = WindowOrError(s, hwnd)) {
    Activate(s, *win);
    ok = TRUE;
  }
  return ok;
}

BOOL SimSetSysModalWindow(SimState& s, HWND /*hwndDesktop*/, HWND hwnd) {
  BOOL ok = FALSE;
  // NULLHANDLE ends system-modality.
  if (hwnd == NULLHANDLE || WindowOrError(s, hwnd)) {
    Change(s, &s.desk.sysModal, hwnd);
    ok = TRUE;
  }
  return ok;
}

BOOL SimSetSysValue(SimState& s, HWND /*hwndDesktop*/, LONG iSysValue, LONG lValue) {
  BOOL ok = FALSE;
  if (iSysValue < 0 || iSysValue > kMaxSysValueIndex) RecordOutOfRange();
  else {
    std::map<LONG, LONG>& values = s.desk.sysValues;
    auto it = values.find(iSysValue);
    if (it == values.end() || it->second != lValue) {
      values[iSysValue] = lValue;
      s.changed = true;
    }
    ok = TRUE;
  }
  return ok;
}

BOOL SimInvalidateRect(SimState& s, HWND hwnd, const RECTL* /*prcl*/, BOOL /*fIncludeChildren*/) {
  BOOL ok = FALSE;
  // Repainting changes nothing that the desktop file holds.
  if (IsPseudo(hwnd) || WindowOrError(s, hwnd)) ok = TRUE;
  return ok;
}

BOOL SimFlashWindow(SimState& s, HWND hwnd, BOOL fFlash) {
  BOOL ok = FALSE;
  if (SimWindow* win = WindowOrError(s, hwnd)) {
    ChangeFlag(s, win, SimWindow::kFlashing, fFlash != FALSE);
    ok = TRUE;
  }
  return ok;
}
