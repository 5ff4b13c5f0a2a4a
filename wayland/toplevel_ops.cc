// PM's operations on the toplevels of wlr-foreign-toplevel-management: the
// queries answer from the listing read at the start; the changes are the
// protocol's requests, which the compositor may carry out or ignore
// (sway ignores minimize and maximize, phoc fullscreen and minimize).
#include "toplevel_ops.h"

#include <cstring>
#include <unordered_set>

#include "common/utf8_cut.h"
#include "error_record.h"
#include "toplevel_session.h"
#include "wayland_errors.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace {

// What each state request must bring about.
bool IsMinimized(const Toplevel& t) { return t.minimized; }
bool IsMaximized(const Toplevel& t) { return t.maximized; }
bool IsRestored(const Toplevel& t) { return !t.minimized && !t.maximized && !t.fullscreen; }
bool IsActivated(const Toplevel& t) { return t.activated; }

}  // namespace

// The desktop's children are the toplevels in the order announced; a toplevel has none.
HENUM ToplevelBeginEnumWindows(ToplevelRun& run, HWND hwnd) {
  std::vector<HWND> children;
  if (hwnd == HWND_DESKTOP) {
    for (const Toplevel* t : run.toplevels)
      if (!t->closed) children.push_back(t->handle);
  } else if (!ToplevelOfHandle(run, hwnd)) {
    return 0;
  }
  return run.enumerations.Begin(std::move(children));
}

// The title, cut on a character boundary.
LONG ToplevelQueryWindowText(ToplevelRun& run, HWND hwnd, LONG cchBufferMax, PCH pchBuffer) {
  if (!pchBuffer || cchBufferMax <= 0) {
    RecordOutOfRange();
    return 0;
  }
  pchBuffer[0] = 0;
  if (hwnd == HWND_DESKTOP) return 0;
  Toplevel* t = ToplevelOfHandle(run, hwnd);
  if (!t) return 0;
  std::size_t n = Utf8CutLength(t->title, (std::size_t)cchBufferMax - 1);
  std::memcpy(pchBuffer, t->title.data(), n);
  pchBuffer[n] = 0;
  return (LONG)n;
}

// Owner and frame owner: the parent toplevel, where the compositor sends one. Parent: the desktop.
HWND ToplevelQueryWindow(ToplevelRun& run, HWND hwnd, LONG cmd) {
  if (cmd != QW_OWNER && cmd != QW_FRAMEOWNER && cmd != QW_PARENT) {
    RecordWaylandError(kErrWlNoRelation);
    return 0;
  }
  if (hwnd == HWND_DESKTOP) return 0;
  Toplevel* t = ToplevelOfHandle(run, hwnd);
  if (!t) return 0;
  return cmd == QW_PARENT ? HWND_DESKTOP : ParentHandle(run, *t);
}

// The protocol tells no place or size: the query fails, and the dump says so.
BOOL ToplevelQueryWindowPos(ToplevelRun& run, HWND hwnd, PSWP pswp) {
  if (!pswp) {
    RecordOutOfRange();
    return FALSE;
  }
  std::memset(pswp, 0, sizeof *pswp);
  if (hwnd != HWND_DESKTOP && !ToplevelOfHandle(run, hwnd)) return FALSE;
  RecordWaylandError(kErrWlNoPlace);
  return FALSE;
}

HWND ToplevelWindowFromID(ToplevelRun& run, HWND hwndParent, ULONG id) {
  if (hwndParent != HWND_DESKTOP && !ToplevelOfHandle(run, hwndParent)) return 0;
  RecordWaylandError(id == FID_MENU || id == FID_SYSMENU ? kErrWlNoMenus : kErrWlNoWindowIds);
  return 0;
}

// The protocol tells no process: 0.
BOOL ToplevelQueryWindowProcess(ToplevelRun& run, HWND hwnd, PPID ppid, PTID ptid) {
  if (!ToplevelOfHandle(run, hwnd)) return FALSE;
  if (ppid) *ppid = 0;
  if (ptid) *ptid = 0;
  return TRUE;
}

// MINIMIZE, MAXIMIZE and RESTORE are the protocol's state requests (RESTORE
// takes minimized, maximized and fullscreen off), each checked against the
// states that the compositor sends back; it has nothing that hides, shows,
// moves or sizes.
BOOL ToplevelSetWindowPos(ToplevelRun& run, HWND hwnd, HWND, LONG, LONG, LONG, LONG, ULONG fl) {
  Toplevel* t = ToplevelOfHandle(run, hwnd);
  if (!t) return FALSE;
  if (fl & (SWP_HIDE | SWP_SHOW | SWP_MOVE | SWP_SIZE)) {
    RecordWaylandError(kErrWlToplevelCannot);
    return FALSE;
  }
  if (fl & SWP_MINIMIZE) {
    zwlr_foreign_toplevel_handle_v1_set_minimized(t->object);
    if (!AwaitToplevel(run, t, IsMinimized)) return FALSE;
  }
  if (fl & SWP_MAXIMIZE) {
    zwlr_foreign_toplevel_handle_v1_set_maximized(t->object);
    if (!AwaitToplevel(run, t, IsMaximized)) return FALSE;
  }
  if (fl & SWP_RESTORE) {
    if (t->minimized) zwlr_foreign_toplevel_handle_v1_unset_minimized(t->object);
    if (t->maximized) zwlr_foreign_toplevel_handle_v1_unset_maximized(t->object);
    if (t->fullscreen && run.version >= 2) zwlr_foreign_toplevel_handle_v1_unset_fullscreen(t->object);
    if (!IsRestored(*t) && !AwaitToplevel(run, t, IsRestored)) return FALSE;
  }
  if (fl & SWP_ACTIVATE) return ToplevelSetActiveWindow(run, HWND_DESKTOP, hwnd);
  return TRUE;
}

BOOL ToplevelSetWindowText(ToplevelRun& run, HWND hwnd, PCSZ) {
  if (!ToplevelOfHandle(run, hwnd)) return FALSE;
  RecordWaylandError(kErrWlNoTitle);
  return FALSE;
}

// Activation with the run's seat.
BOOL ToplevelSetActiveWindow(ToplevelRun& run, HWND, HWND hwnd) {
  Toplevel* t = ToplevelOfHandle(run, hwnd);
  if (!t) return FALSE;
  if (!run.seat) {
    RecordWaylandError(kErrWlNoSeat);
    return FALSE;
  }
  zwlr_foreign_toplevel_handle_v1_activate(t->object, run.seat);
  return AwaitToplevel(run, t, IsActivated) ? TRUE : FALSE;
}

BOOL ToplevelSetSysModalWindow(ToplevelRun& run, HWND, HWND hwnd) {
  if (hwnd == NULLHANDLE) return TRUE;
  if (!ToplevelOfHandle(run, hwnd)) return FALSE;
  RecordWaylandError(kErrWlToplevelCannot);
  return FALSE;
}

BOOL ToplevelInvalidateRect(ToplevelRun& run, HWND hwnd, const RECTL*, BOOL) {
  if (!ToplevelOfHandle(run, hwnd)) return FALSE;
  RecordWaylandError(kErrWlNoRepaint);
  return FALSE;
}

BOOL ToplevelFlashWindow(ToplevelRun& run, HWND hwnd, BOOL) {
  if (!ToplevelOfHandle(run, hwnd)) return FALSE;
  RecordWaylandError(kErrWlToplevelCannot);
  return FALSE;
}

// WM_CLOSE is the protocol's close request; CLOSE's other two are taken and dropped.
BOOL ToplevelPostMsg(ToplevelRun& run, HWND hwnd, ULONG msg, MPARAM, MPARAM) {
  Toplevel* t = ToplevelOfHandle(run, hwnd);
  if (!t) return FALSE;
  if (msg == WM_SAVEAPPLICATION || msg == WM_QUIT) return TRUE;
  if (msg != WM_CLOSE) {
    RecordWaylandError(kErrWlNoMessages);
    return FALSE;
  }
  if (run.closing.insert(hwnd).second) zwlr_foreign_toplevel_handle_v1_close(t->object);
  return TRUE;
}

// No X display is linked on this path: there is no box to show.
ULONG ToplevelMessageBox(ToplevelRun&, HWND, HWND, PCSZ, PCSZ, ULONG, ULONG) {
  RecordWaylandError(kErrWlNoMessageBox);
  return 0;
}

// Delivers the run's requests; the connection goes with the run's state.
BOOL ToplevelTerminate(ToplevelRun& run, HAB) { return FinishToplevels(run) ? TRUE : FALSE; }
