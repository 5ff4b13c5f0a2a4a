// What the Wayland backend does on the compositor's own Xwayland through the
// X11 backend's connection, when DISPLAY reaches it: asks whether an X11
// window that sway shows takes a close request (sway's kill asks such a
// window to close, but cuts the connection of one that does not), shows the
// message box, and does to X11 windows what Wayland cannot (a new title, a
// repaint, a posted message).
#pragma once

#include <cstdint>
#include <memory>

#include "backend.h"
#include "pm/pm.h"

// A run's link to the compositor's Xwayland (held by the run's state): not
// asked yet, open, or found to be none; once open, the X11 backend's run on
// that display (through its operations of x11/reach/xwayland_peer.h).
struct XwaylandLink {
  enum class State { kUnasked, kOpen, kNone };
  State state = State::kUnasked;
  std::unique_ptr<PmRunState> x11;
};

// The window's WM_PROTOCOLS lists WM_DELETE_WINDOW. False when it does not,
// and when it cannot be told: no X11 backend in this build, no DISPLAY, or a
// display that is not the Xwayland of the compositor whose process is
// compositorPid.
bool X11WindowTakesClose(XwaylandLink& link, std::uint32_t xWindow, std::uint32_t compositorPid);
// Shows PM's message box on the display at DISPLAY, when that is the
// compositor's Xwayland, through the X11 backend (which waits until it is
// closed); false, showing nothing, when it is not.
bool ShowX11MessageBox(XwaylandLink& link, std::uint32_t compositorPid, PCSZ text, PCSZ caption, ULONG idWindow, ULONG flStyle,
                       ULONG* answer);
// Whether DISPLAY reaches the Xwayland of the compositor whose process is
// compositorPid (opening the connection at the first question of a run).
bool XwaylandReached(XwaylandLink& link, std::uint32_t compositorPid);
// The X11 backend's WinSetWindowText, WinInvalidateRect and WinPostMsg on
// an X window of the Xwayland reached (call XwaylandReached first).
BOOL XwaylandSetWindowText(XwaylandLink& link, std::uint32_t xWindow, PCSZ text);
BOOL XwaylandInvalidateRect(XwaylandLink& link, std::uint32_t xWindow, const RECTL* rect, BOOL children);
BOOL XwaylandPostMsg(XwaylandLink& link, std::uint32_t xWindow, ULONG msg, MPARAM mp1, MPARAM mp2);
// Has the server take the changes and closes the connection that the questions opened (at the run's end).
void CloseXwaylandLink(XwaylandLink& link);
