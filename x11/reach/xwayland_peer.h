// What other backends do through the X11 backend on the Xwayland of their
// compositor (sway, KWin) when DISPLAY reaches it: the few things that their
// own interface cannot do to an X11 window. The X11 backend serves them; as a
// module, it is loaded only at the first X11 window that needs it, so that a
// run that never needs it never loads xcb.
#pragma once

#include <cstdint>

#include "pm/pm.h"

// The X11 backend's operations on the Xwayland of one compositor. The
// connection opens at the first Reached of a run (once: a display that is
// not the compositor's is not asked again) and stays until Close.
struct XwaylandPeer {
  // Whether DISPLAY is served by the compositor (process compositorPid),
  // which listens for its Xwayland, or by that Xwayland as its child.
  bool (*Reached)(std::uint32_t compositorPid);
  // The window's WM_PROTOCOLS lists WM_DELETE_WINDOW (call Reached first).
  bool (*TakesClose)(std::uint32_t xWindow);
  // The X11 backend's WinSetWindowText, WinInvalidateRect, WinPostMsg and
  // WinMessageBox (owned by no window) on the display reached.
  BOOL (*SetWindowText)(std::uint32_t xWindow, PCSZ text);
  BOOL (*InvalidateRect)(std::uint32_t xWindow, const RECTL* rect, BOOL children);
  BOOL (*PostMsg)(std::uint32_t xWindow, ULONG msg, MPARAM mp1, MPARAM mp2);
  ULONG (*MessageBox)(PCSZ text, PCSZ caption, ULONG idWindow, ULONG flStyle);
  // Has the server take every change sent, then closes (at a run's end).
  void (*Close)();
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
