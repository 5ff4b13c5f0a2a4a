// The X11 backend's connection to the compositor's Xwayland, opened once
// per run when first needed, and what goes through it: the X11 backend's
// own operations (xwayland_peer.h), its module loaded only then.
#include "xwayland_link.h"

#ifdef TEMBRIAL_WAYLAND_X11
#include "xwayland_peer.h"

namespace {

// The X11 backend's operations when DISPLAY reaches the compositor's Xwayland, else null.
const XwaylandPeer* Reach(std::uint32_t compositorPid) {
  const XwaylandPeer* peer = ReachXwaylandPeer(compositorPid);
  return peer && peer->Reached(compositorPid) ? peer : nullptr;
}

}  // namespace

bool X11WindowTakesClose(std::uint32_t xWindow, std::uint32_t compositorPid) {
  if (xWindow == 0) return false;
  const XwaylandPeer* peer = Reach(compositorPid);
  return peer && peer->TakesClose(xWindow);
}

bool ShowX11MessageBox(std::uint32_t compositorPid, PCSZ text, PCSZ caption, ULONG idWindow, ULONG flStyle,
                       ULONG* answer) {
  const XwaylandPeer* peer = Reach(compositorPid);
  if (!peer) return false;
  *answer = peer->MessageBox(text, caption, idWindow, flStyle);
  return true;
}

bool XwaylandReached(std::uint32_t compositorPid) { return Reach(compositorPid) != nullptr; }

BOOL XwaylandSetWindowText(std::uint32_t xWindow, PCSZ text) {
  const XwaylandPeer* peer = LoadedXwaylandPeer();
  return peer ? peer->SetWindowText(xWindow, text) : FALSE;
}

BOOL XwaylandInvalidateRect(std::uint32_t xWindow, const RECTL* rect, BOOL children) {
  const XwaylandPeer* peer = LoadedXwaylandPeer();
  return peer ? peer->InvalidateRect(xWindow, rect, children) : FALSE;
}

BOOL XwaylandPostMsg(std::uint32_t xWindow, ULONG msg, MPARAM mp1, MPARAM mp2) {
  const XwaylandPeer* peer = LoadedXwaylandPeer();
  return peer ? peer->PostMsg(xWindow, msg, mp1, mp2) : FALSE;
}

void CloseXwaylandLink() {
  if (const XwaylandPeer* peer = LoadedXwaylandPeer()) peer->Close();
}

#else

bool X11WindowTakesClose(std::uint32_t, std::uint32_t) { return false; }
bool ShowX11MessageBox(std::uint32_t, PCSZ, PCSZ, ULONG, ULONG, ULONG*) { return false; }
bool XwaylandReached(std::uint32_t) { return false; }
BOOL XwaylandSetWindowText(std::uint32_t, PCSZ) { return FALSE; }
BOOL XwaylandInvalidateRect(std::uint32_t, const RECTL*, BOOL) { return FALSE; }
BOOL XwaylandPostMsg(std::uint32_t, ULONG, MPARAM, MPARAM) { return FALSE; }
void CloseXwaylandLink() {}

#endif
