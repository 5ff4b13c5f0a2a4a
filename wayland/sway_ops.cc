// PM's operations on sway's windows. Queries answer from the tree read at
// the start of the run; changes are checked against it (a tiled window
// cannot be moved, the focused one not flashed) and queued as commands that
// the run's end sends in one message.
#include "sway_ops.h"

#include <cstring>
#include <unordered_set>
#include <vector>

#include "common/utf8_cut.h"
#include "error_record.h"
#include "sway_commands.h"
#include "sway_session.h"
#include "wayland_errors.h"
#include "xwayland_link.h"

// The desktop's children are sway's windows in its focus order; a window has none.
HENUM SwayBeginEnumWindows(SwayRun& run, HWND hwnd) {
  std::vector<HWND> children;
  if (hwnd == HWND_DESKTOP) {
    for (const SwayWindow& w : run.tree.windows) children.push_back(HandleOfWindow(w.id));
  } else if (!WindowOfHandle(run, hwnd)) {
    return 0;
  }
  return run.enumerations.Begin(std::move(children));
}

// sway's name of the window (its title), cut on a character boundary.
LONG SwayQueryWindowText(SwayRun& run, HWND hwnd, LONG cchBufferMax, PCH pchBuffer) {
  if (!pchBuffer || cchBufferMax <= 0) {
    RecordOutOfRange();
    return 0;
  }
  pchBuffer[0] = 0;
  if (hwnd == HWND_DESKTOP) return 0;
  SwayWindow* w = WindowOfHandle(run, hwnd);
  if (!w) return 0;
  std::size_t n = Utf8CutLength(w->title, (std::size_t)cchBufferMax - 1);
  std::memcpy(pchBuffer, w->title.data(), n);
  pchBuffer[n] = 0;
  return (LONG)n;
}

// Owner and frame owner: the window that an X11 window is transient for.
// Parent: the desktop.
HWND SwayQueryWindow(SwayRun& run, HWND hwnd, LONG cmd) {
  if (cmd != QW_OWNER && cmd != QW_FRAMEOWNER && cmd != QW_PARENT) {
    RecordWaylandError(kErrWlNoRelation);
    return 0;
  }
  if (hwnd == HWND_DESKTOP) return 0;
  SwayWindow* w = WindowOfHandle(run, hwnd);
  if (!w) return 0;
  if (cmd == QW_PARENT) return HWND_DESKTOP;
  return w->owner ? HandleOfWindow(w->owner) : 0;
}

// The window's own area in PM's coordinates; minimized while hidden by us,
// hidden while in the scratchpad, maximized while fullscreen, deactivated
// unless focused.
BOOL SwayQueryWindowPos(SwayRun& run, HWND hwnd, PSWP pswp) {
  if (!pswp) {
    RecordOutOfRange();
    return FALSE;
  }
  std::memset(pswp, 0, sizeof *pswp);
  pswp->hwnd = hwnd;
  if (hwnd == HWND_DESKTOP) {
    const SwayRect& b = run.tree.bounds;
    pswp->cx = (LONG)b.width;
    pswp->cy = (LONG)b.height;
    return TRUE;
  }
  SwayWindow* w = WindowOfHandle(run, hwnd);
  if (!w) return FALSE;
  PmPlace p = PmPlaceOf(*w, run.tree.bounds);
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
HWND SwayWindowFromID(SwayRun& run, HWND hwndParent, ULONG id) {
  if (hwndParent != HWND_DESKTOP && !WindowOfHandle(run, hwndParent)) return 0;
  RecordWaylandError(id == FID_MENU || id == FID_SYSMENU ? kErrWlNoMenus : kErrWlNoWindowIds);
  return 0;
}

// sway's pid of the window; 0 when it gives none.
BOOL SwayQueryWindowProcess(SwayRun& run, HWND hwnd, PPID ppid, PTID ptid) {
  SwayWindow* w = WindowOfHandle(run, hwnd);
  if (!w) return FALSE;
  if (ppid) *ppid = w->pid;
  if (ptid) *ptid = 0;
  return TRUE;
}

// HIDE to the scratchpad and SHOW back; SIZE and MOVE of floating windows;
// RESTORE takes fullscreen off and shows a window that we hid; sway has no
// minimized or maximized state. Activation (SWP_ACTIVATE) focuses.
BOOL SwaySetWindowPos(SwayRun& run, HWND hwnd, HWND, LONG x, LONG y, LONG cx, LONG cy, ULONG fl) {
  SwayWindow* w = WindowOfHandle(run, hwnd);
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
    if (!PlaceCommand(*w, run.tree.bounds, fl, x, y, cx, cy, &place)) {
      RecordOutOfRange();
      return FALSE;
    }
  }
  if (fl & SWP_HIDE) QueueCommand(run, w->id, HideCommand(*w));
  if (fl & SWP_SHOW) QueueCommand(run, w->id, ShowCommand(*w));
  if (fl & SWP_RESTORE) {
    if (w->fullscreen) QueueCommand(run, w->id, "fullscreen disable");
    if (w->hiddenByUs) QueueCommand(run, w->id, ShowCommand(*w));
  }
  QueueCommand(run, w->id, place);
  if (fl & SWP_ACTIVATE) QueueCommand(run, w->id, "focus");
  return TRUE;
}

// Only a Wayland window's own program sets its title; an X11 window's is
// set through sway's Xwayland when DISPLAY reaches it.
BOOL SwaySetWindowText(SwayRun& run, HWND hwnd, PCSZ pszText) {
  SwayWindow* w = WindowOfHandle(run, hwnd);
  if (!w) return FALSE;
  if (w->x11 && w->xWindow && XwaylandReached(run.link, SwayPid(run))) return XwaylandSetWindowText(run.link, w->xWindow, pszText);
  RecordWaylandError(kErrWlNoTitle);
  return FALSE;
}

// sway's focus, which also shows a window of another workspace.
BOOL SwaySetActiveWindow(SwayRun& run, HWND, HWND hwnd) {
  SwayWindow* w = WindowOfHandle(run, hwnd);
  if (!w) return FALSE;
  QueueCommand(run, w->id, "focus");
  return TRUE;
}

BOOL SwaySetSysModalWindow(SwayRun& run, HWND, HWND hwnd) {
  // Nothing is kept above the others, so there is nothing to end either.
  if (hwnd == NULLHANDLE) return TRUE;
  if (!WindowOfHandle(run, hwnd)) return FALSE;
  RecordWaylandError(kErrWlNoSysModal);
  return FALSE;
}

// An X11 window is asked to repaint through sway's Xwayland; a Wayland one cannot be.
BOOL SwayInvalidateRect(SwayRun& run, HWND hwnd, const RECTL* prcl, BOOL fIncludeChildren) {
  SwayWindow* w = WindowOfHandle(run, hwnd);
  if (!w) return FALSE;
  if (w->x11 && w->xWindow && XwaylandReached(run.link, SwayPid(run))) return XwaylandInvalidateRect(run.link, w->xWindow, prcl, fIncludeChildren);
  RecordWaylandError(kErrWlNoRepaint);
  return FALSE;
}

// sway's urgency on or off; sway ignores it on the focused window, so that is refused.
BOOL SwayFlashWindow(SwayRun& run, HWND hwnd, BOOL fFlash) {
  SwayWindow* w = WindowOfHandle(run, hwnd);
  if (!w) return FALSE;
  if (fFlash && w->focused) {
    RecordWaylandError(kErrWlFocusedUrgency);
    return FALSE;
  }
  QueueCommand(run, w->id, fFlash ? "urgent enable" : "urgent disable");
  return TRUE;
}

// WM_CLOSE is the window's close request (sway's kill of a Wayland window);
// WM_SAVEAPPLICATION and WM_QUIT, CLOSE's other two, are taken and do
// nothing more. An X11 window is closed only when it says, on the display
// of sway's Xwayland, that it takes the close request: sway would cut the
// connection of one that does not.
BOOL SwayPostMsg(SwayRun& run, HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  SwayWindow* w = WindowOfHandle(run, hwnd);
  if (!w) return FALSE;
  if (msg == WM_SAVEAPPLICATION || msg == WM_QUIT) return TRUE;
  // Another message reaches an X11 window as on X11, through sway's Xwayland.
  if (msg != WM_CLOSE && w->x11 && w->xWindow && XwaylandReached(run.link, SwayPid(run)))
    return XwaylandPostMsg(run.link, w->xWindow, msg, mp1, mp2);
  if (msg != WM_CLOSE) {
    RecordWaylandError(kErrWlNoMessages);
    return FALSE;
  }
  if (w->x11 && !X11WindowTakesClose(run.link, w->xWindow, SwayPid(run))) {
    RecordWaylandError(kErrWlX11Close);
    return FALSE;
  }
  if (run.closing.insert(w->id).second) QueueCommand(run, w->id, "kill");
  return TRUE;
}

// The box through sway's own Xwayland when DISPLAY reaches it; else none.
ULONG SwayMessageBox(SwayRun& run, HWND, HWND, PCSZ pszText, PCSZ pszCaption, ULONG idWindow, ULONG flStyle) {
  ULONG answer = 0;
  if (ShowX11MessageBox(run.link, SwayPid(run), pszText, pszCaption, idWindow, flStyle, &answer)) return answer;
  RecordWaylandError(kErrWlNoMessageBox);
  return 0;
}
