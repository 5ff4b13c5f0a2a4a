// The X11 backend's connection to the compositor's Xwayland, opened once
// per run when first needed, and what goes through it: the X11 backend's
// own operations (xwayland_peer.h), its module loaded only then.
#include "xwayland_link.h"

#ifdef TEMBRIAL_WAYLAND_X11
#include "xwayland_peer.h"

namespace {

using Link = XwaylandLink::State;

// The X11 backend's operations when DISPLAY reaches the compositor's
// Xwayland (opened at the run's first question, and not asked again), else null.
const XwaylandPeer* Reach(XwaylandLink& link, std::uint32_t compositorPid) {
  // Without a peer the state stays kUnasked, so the next question comes through here again. Once
  // the peer has been asked, its answer is kept as kOpen or kNone until CloseXwaylandLink.
  if (link.state == Link::kUnasked) {
    const XwaylandPeer* peer = ReachXwaylandPeer(compositorPid);
    if (!peer) return nullptr;
    link.x11 = peer->Reach(compositorPid);
    link.state = link.x11 ? Link::kOpen : Link::kNone;
  }
  return link.state == Link::kOpen ? LoadedXwaylandPeer() : nullptr;
}

}  // namespace

bool X11WindowTakesClose(XwaylandLink& link, std::uint32_t xWindow, std::uint32_t compositorPid) {
  // No X window is known, so the answer is false without opening the link.
  if (xWindow == 0) return false;
  const XwaylandPeer* peer = Reach(link, compositorPid);
  // False means either that the display was not reached or that the window does not take the
  // request; callers cannot tell the two apart.
  return peer && peer->TakesClose(*link.x11, xWindow);
}

// The return value says only whether the box could be handed to the X11 backend. What the peer
// returned for it goes to *answer, which is left untouched on false.
bool ShowX11MessageBox(XwaylandLink& link, std::uint32_t compositorPid, PCSZ text, PCSZ caption, ULONG idWindow,
                       ULONG flStyle, ULONG* answer) {
  const XwaylandPeer* peer = Reach(link, compositorPid);
  if (!peer) return false;
  *answer = peer->MessageBox(*link.x11, text, caption, idWindow, flStyle);
  return true;
}

// This is more than a query: the first call may load the peer and open the connection.
bool XwaylandReached(XwaylandLink& link, std::uint32_t compositorPid) { return Reach(link, compositorPid) != nullptr; }

BOOL XwaylandSetWindowText(XwaylandLink& link, std::uint32_t xWindow, PCSZ text) {
  // Unlike the questions above, this and the next two operations never open the link. They need an
  // earlier question to have opened it, and otherwise return FALSE without recording an error
  // here.
  const XwaylandPeer* peer = link.x11 ? LoadedXwaylandPeer() : nullptr;
  return peer ? peer->SetWindowText(*link.x11, xWindow, text) : FALSE;
}

BOOL XwaylandInvalidateRect(XwaylandLink& link, std::uint32_t xWindow, const RECTL* rect, BOOL children) {
  const XwaylandPeer* peer = link.x11 ? LoadedXwaylandPeer() : nullptr;
  return peer ? peer->InvalidateRect(*link.x11, xWindow, rect, children) : FALSE;
}

BOOL XwaylandPostMsg(XwaylandLink& link, std::uint32_t xWindow, ULONG msg, MPARAM mp1, MPARAM mp2) {
  const XwaylandPeer* peer = link.x11 ? LoadedXwaylandPeer() : nullptr;
  return peer ? peer->PostMsg(*link.x11, xWindow, msg, mp1, mp2) : FALSE;
}

void CloseXwaylandLink(XwaylandLink& link) {
  // Close works on the connection's state, so it must run before the reset. Reach fills link.x11
  // only through a peer, hence no null test of the peer.
  if (link.x11) LoadedXwaylandPeer()->Close(*link.x11);
  link.x11.reset();
  // A later question may open the link afresh, and a second close finds no connection and does
  // nothing.
  link.state = Link::kUnasked;
}

#else

// Without the X11 backend each function answers as for an unreached Xwayland, so SwayKnownRefusals
// then lists the close refusal for every X11 window and the message box refusal too.
bool X11WindowTakesClose(XwaylandLink&, std::uint32_t, std::uint32_t) { return false; }
bool ShowX11MessageBox(XwaylandLink&, std::uint32_t, PCSZ, PCSZ, ULONG, ULONG, ULONG*) { return false; }
bool XwaylandReached(XwaylandLink&, std::uint32_t) { return false; }
BOOL XwaylandSetWindowText(XwaylandLink&, std::uint32_t, PCSZ) { return FALSE; }
BOOL XwaylandInvalidateRect(XwaylandLink&, std::uint32_t, const RECTL*, BOOL) { return FALSE; }
BOOL XwaylandPostMsg(XwaylandLink&, std::uint32_t, ULONG, MPARAM, MPARAM) { return FALSE; }
void CloseXwaylandLink(XwaylandLink&) {}

#endif
