// PM's operations on sway's windows. Queries answer from the tree read at
// the start of the run; changes are checked against it (a tiled window
// cannot be moved, the focused one not flashed) and queued as commands that
// the run's end sends in one message.
#include "sway_ops.h"

#include <cstring>
#include <unordered_set>
#include <vector>

#include "error_record.h"
#include "sway_commands.h"
#include "sway_session.h"
#include "wayland_errors.h"
#include "wayland_text.h"
#include "window_enumeration.h"
#include "xwayland_link.h"

namespace {

// The windows that this run asked to close: one close request per window and run.
std::unordered_set<std::int64_t> g_closing;

}  // namespace

// The desktop's children are sway's windows in its focus order; a window has none.
HENUM SwayBeginEnumWindows(HWND hwnd) {
  std::vector<HWND> children;
  if (hwnd == HWND_DESKTOP) {
    for (const SwayWindow& w : Tree().windows) children.push_back(HandleOfWindow(w.id));
  } else if (!WindowOfHandle(hwnd)) {
    return 0;
  }
  return BeginEnumeration(std::move(children));
}

void SwayForgetRun() {
  ForgetEnumerations();
  g_closing.clear();
}

// sway's name of the window (its title), cut on a character boundary.
LONG SwayQueryWindowText(HWND hwnd, LONG cchBufferMax, PCH pchBuffer) {
  if (!pchBuffer || cchBufferMax <= 0) {
    RecordPmError(kErrOutOfRange, "Parameter out of range");
    return 0;
  }
  pchBuffer[0] = 0;
  if (hwnd == HWND_DESKTOP) return 0;
  SwayWindow* w = WindowOfHandle(hwnd);
  if (!w) return 0;
  std::size_t n = Utf8Cut(w->title, (std::size_t)cchBufferMax - 1);
  std::memcpy(pchBuffer, w->title.data(), n);
  pchBuffer[n] = 0;
  return (LONG)n;
}

// Owner and frame owner: the window that an X11 window is transient for.
// Parent: the desktop.
HWND SwayQueryWindow(HWND hwnd, LONG cmd) {
  if (cmd != QW_OWNER && cmd != QW_FRAMEOWNER && cmd != QW_PARENT) {
    RecordWaylandError(kErrWlNoRelation);
    return 0;
  }
  if (hwnd == HWND_DESKTOP) return 0;
  SwayWindow* w = WindowOfHandle(hwnd);
  if (!w) return 0;
  if (cmd == QW_PARENT) return HWND_DESKTOP;
  return w->owner ? HandleOfWindow(w->owner) : 0;
}

// The window's own area in PM's coordinates; minimized while hidden by us,
// hidden while in the scratchpad, maximized while fullscreen, deactivated
// unless focused.
BOOL SwayQueryWindowPos(HWND hwnd, PSWP pswp) {
  if (!pswp) {
    RecordPmError(kErrOutOfRange, "Parameter out of range");
    return FALSE;
  }
  std::memset(pswp, 0, sizeof *pswp);
  pswp->hwnd = hwnd;
  if (hwnd == HWND_DESKTOP) {
    const SwayRect& b = Tree().bounds;
    pswp->cx = (LONG)b.width;
    pswp->cy = (LONG)b.height;
    return TRUE;
  }
  SwayWindow* w = WindowOfHandle(hwnd);
  if (!w) return FALSE;
  PmPlace p = PmPlaceOf(*w, Tree().bounds);
  pswp->x = (LONG)p.x;
  pswp->y = (LONG)p.y;
  pswp->cx = (LONG)p.cx;
  pswp->cy = (LONG)p.cy;
  if (!w->focused) pswp->fl |= SWP_DEACTIVATE;
  if (w->inScratchpad) pswp->fl |= SWP_HIDE;
  if (w->inScratchpad && w->hiddenByUs) pswp->fl |= SWP_MINIMIZE;
  if (w->fullscreen) pswp->fl |= SWP_MAXIMIZE;
  return TRUE;
}

// Wayland windows have neither PM's frame controls nor child ids.
HWND SwayWindowFromID(HWND hwndParent, ULONG id) {
  if (hwndParent != HWND_DESKTOP && !WindowOfHandle(hwndParent)) return 0;
  RecordWaylandError(id == FID_MENU || id == FID_SYSMENU ? kErrWlNoMenus : kErrWlNoWindowIds);
  return 0;
}

// sway's pid of the window; 0 when it gives none.
BOOL SwayQueryWindowProcess(HWND hwnd, PPID ppid, PTID ptid) {
  SwayWindow* w = WindowOfHandle(hwnd);
  if (!w) return FALSE;
  if (ppid) *ppid = w->pid;
  if (ptid) *ptid = 0;
  return TRUE;
}

// HIDE to the scratchpad and SHOW back; SIZE and MOVE of floating windows;
// RESTORE takes fullscreen off and shows a window that we hid; sway has no
// minimized or maximized state. Activation (SWP_ACTIVATE) focuses.
BOOL SwaySetWindowPos(HWND hwnd, HWND, LONG x, LONG y, LONG cx, LONG cy, ULONG fl) {
  SwayWindow* w = WindowOfHandle(hwnd);
  if (!w) return FALSE;
  if (fl & SWP_MINIMIZE) {
    RecordWaylandError(kErrWlNoMinimize);
    return FALSE;
  }
  if (fl & SWP_MAXIMIZE) {
    RecordWaylandError(kErrWlNoMaximize);
    return FALSE;
  }
  std::string place;
  if (fl & (SWP_MOVE | SWP_SIZE)) {
    if (!w->floating || w->inScratchpad) {
      RecordWaylandError(kErrWlTiled);
      return FALSE;
    }
    if (!PlaceCommand(*w, Tree().bounds, fl, x, y, cx, cy, &place)) {
      RecordPmError(kErrOutOfRange, "Parameter out of range");
      return FALSE;
    }
  }
  if (fl & SWP_HIDE) QueueCommand(w->id, HideCommand(*w));
  if (fl & SWP_SHOW) QueueCommand(w->id, ShowCommand(*w));
  if (fl & SWP_RESTORE) {
    if (w->fullscreen) QueueCommand(w->id, "fullscreen disable");
    if (w->hiddenByUs) QueueCommand(w->id, ShowCommand(*w));
  }
  QueueCommand(w->id, place);
  if (fl & SWP_ACTIVATE) QueueCommand(w->id, "focus");
  return TRUE;
}

// Only a Wayland window's own program sets its title; an X11 window's is
// set through sway's Xwayland when DISPLAY reaches it.
BOOL SwaySetWindowText(HWND hwnd, PCSZ pszText) {
  SwayWindow* w = WindowOfHandle(hwnd);
  if (!w) return FALSE;
  if (w->x11 && w->xWindow && XwaylandReached(SwayPid())) return XwaylandSetWindowText(w->xWindow, pszText);
  RecordWaylandError(kErrWlNoTitle);
  return FALSE;
}

// sway's focus, which also shows a window of another workspace.
BOOL SwaySetActiveWindow(HWND, HWND hwnd) {
  SwayWindow* w = WindowOfHandle(hwnd);
  if (!w) return FALSE;
  QueueCommand(w->id, "focus");
  return TRUE;
}

BOOL SwaySetSysModalWindow(HWND, HWND hwnd) {
  // Nothing is kept above the others, so there is nothing to end either.
  if (hwnd == NULLHANDLE) return TRUE;
  if (!WindowOfHandle(hwnd)) return FALSE;
  RecordWaylandError(kErrWlNoSysModal);
  return FALSE;
}

BOOL SwaySetSysValue(HWND, LONG, LONG) {
  RecordWaylandError(kErrWlNoSysValues);
  return FALSE;
}

// An X11 window is asked to repaint through sway's Xwayland; a Wayland one cannot be.
BOOL SwayInvalidateRect(HWND hwnd, const RECTL* prcl, BOOL fIncludeChildren) {
  SwayWindow* w = WindowOfHandle(hwnd);
  if (!w) return FALSE;
  if (w->x11 && w->xWindow && XwaylandReached(SwayPid())) return XwaylandInvalidateRect(w->xWindow, prcl, fIncludeChildren);
  RecordWaylandError(kErrWlNoRepaint);
  return FALSE;
}

// sway's urgency on or off; sway ignores it on the focused window, so that is refused.
BOOL SwayFlashWindow(HWND hwnd, BOOL fFlash) {
  SwayWindow* w = WindowOfHandle(hwnd);
  if (!w) return FALSE;
  if (fFlash && w->focused) {
    RecordWaylandError(kErrWlFocusedUrgency);
    return FALSE;
  }
  QueueCommand(w->id, fFlash ? "urgent enable" : "urgent disable");
  return TRUE;
}

// WM_CLOSE is the window's close request (sway's kill of a Wayland window);
// WM_SAVEAPPLICATION and WM_QUIT, CLOSE's other two, are taken and do
// nothing more. An X11 window is closed only when it says, on the display
// of sway's Xwayland, that it takes the close request: sway would cut the
// connection of one that does not.
BOOL SwayPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  SwayWindow* w = WindowOfHandle(hwnd);
  if (!w) return FALSE;
  if (msg == WM_SAVEAPPLICATION || msg == WM_QUIT) return TRUE;
  // Another message reaches an X11 window as on X11, through sway's Xwayland.
  if (msg != WM_CLOSE && w->x11 && w->xWindow && XwaylandReached(SwayPid()))
    return XwaylandPostMsg(w->xWindow, msg, mp1, mp2);
  if (msg != WM_CLOSE) {
    RecordWaylandError(kErrWlNoMessages);
    return FALSE;
  }
  if (w->x11 && !X11WindowTakesClose(w->xWindow, SwayPid())) {
    RecordWaylandError(kErrWlX11Close);
    return FALSE;
  }
  if (g_closing.insert(w->id).second) QueueCommand(w->id, "kill");
  return TRUE;
}

MRESULT SwaySendMsg(HWND, ULONG, MPARAM, MPARAM) {
  RecordWaylandError(kErrWlNoMessages);
  return 0;
}

// The box through sway's own Xwayland when DISPLAY reaches it; else none.
ULONG SwayMessageBox(HWND, HWND, PCSZ pszText, PCSZ pszCaption, ULONG idWindow, ULONG flStyle) {
  ULONG answer = 0;
  if (ShowX11MessageBox(SwayPid(), pszText, pszCaption, idWindow, flStyle, &answer)) return answer;
  RecordWaylandError(kErrWlNoMessageBox);
  return 0;
}
