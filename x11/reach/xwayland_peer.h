// What other backends do through the X11 backend on the Xwayland of their
// compositor (sway, KWin) when DISPLAY reaches it: the few things that their
// own interface cannot do to an X11 window. The X11 backend serves them; as a
// module, it is loaded only at the first X11 window that needs it, so that a
// run that never needs it never loads xcb.
#pragma once

#include <cstdint>

#include "pm/pm.h"
#include "pm_run_state.h"

// The X11 backend's operations on the Xwayland of one compositor, each on
// the X11 backend's run on that display, which Reach opens and the caller's
// run state keeps until Close.
struct XwaylandPeer {
  // Opens DISPLAY when it is served by the compositor (process
  // compositorPid), which listens for its Xwayland, or by that Xwayland as
  // its child: the X11 run on it; null, with nothing left open, when it is not.
  PmRun (*Reach)(std::uint32_t compositorPid);
  // The window's WM_PROTOCOLS lists WM_DELETE_WINDOW.
  bool (*TakesClose)(PmRunState& x11, std::uint32_t xWindow);
  // The X11 backend's WinSetWindowText, WinInvalidateRect, WinPostMsg and
  // WinMessageBox (owned by no window) on the display reached.
  BOOL (*SetWindowText)(PmRunState& x11, std::uint32_t xWindow, PCSZ text);
  BOOL (*InvalidateRect)(PmRunState& x11, std::uint32_t xWindow, const RECTL* rect, BOOL children);
  BOOL (*PostMsg)(PmRunState& x11, std::uint32_t xWindow, ULONG msg, MPARAM mp1, MPARAM mp2);
  ULONG (*MessageBox)(PmRunState& x11, PCSZ text, PCSZ caption, ULONG idWindow, ULONG flStyle);
  // Has the server take every change sent, then closes (at a run's end).
  void (*Close)(PmRunState& x11);
};

// The X11 backend's table of them, the entry that its module offers by name.
extern "C" __attribute__((visibility("default"))) const XwaylandPeer* TembrialXwaylandPeer();

// The table for a run whose compositor is compositorPid, loading the X11
// backend's module the first time; null, loading nothing, when the run has
// no DISPLAY or no compositor process, or when the program has no X11
// backend or its module cannot be loaded.
const XwaylandPeer* ReachXwaylandPeer(std::uint32_t compositorPid);
// The table when an earlier ReachXwaylandPeer loaded it, else null (loads nothing).
const XwaylandPeer* LoadedXwaylandPeer();
