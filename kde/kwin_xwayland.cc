// The X11 backend's connection to KWin's Xwayland, opened once per run at
// the first X11 window that needs it, through the X11 backend's own
// operations (xwayland_peer.h).
#include "kwin_xwayland.h"

#include "kde_errors.h"

#ifdef TEMBRIAL_KDE_X11
#include "xwayland_peer.h"

namespace {

using XLink = KwinXLink::State;

// The X11 backend's operations when DISPLAY reaches KWin's Xwayland (opened
// at the run's first question, and not asked again), else null (its module
// is loaded at the first X11 window that needs it).
const XwaylandPeer* Reach(KwinXLink& link, std::uint32_t kwinPid) {
  if (link.state == XLink::kUnasked) {
    const XwaylandPeer* peer = ReachXwaylandPeer(kwinPid);
    if (!peer) return nullptr;
    link.x11 = peer->Reach(kwinPid);
    link.state = link.x11 ? XLink::kOpen : XLink::kNone;
  }
  return link.state == XLink::kOpen ? LoadedXwaylandPeer() : nullptr;
}

// The same, with the error recorded when it is not reached.
const XwaylandPeer* ReachOrRecord(KwinXLink& link, std::uint32_t kwinPid) {
  const XwaylandPeer* peer = Reach(link, kwinPid);
  if (!peer) RecordKdeError(kErrKdeNoXwayland);
  return peer;
}

}  // namespace

bool KwinX11TakesClose(KwinXLink& link, std::uint32_t xWindow, std::uint32_t kwinPid) {
  if (xWindow == 0) return false;
  const XwaylandPeer* peer = Reach(link, kwinPid);
  return peer && peer->TakesClose(*link.x11, xWindow);
}

bool KwinXwaylandReached(KwinXLink& link, std::uint32_t kwinPid) { return Reach(link, kwinPid) != nullptr; }

bool KwinXwaylandSetText(KwinXLink& link, std::uint32_t xWindow, std::uint32_t kwinPid, PCSZ text) {
  const XwaylandPeer* peer = ReachOrRecord(link, kwinPid);
  return peer && peer->SetWindowText(*link.x11, xWindow, text) != FALSE;
}

bool KwinXwaylandInvalidate(KwinXLink& link, std::uint32_t xWindow, std::uint32_t kwinPid) {
  const XwaylandPeer* peer = ReachOrRecord(link, kwinPid);
  return peer && peer->InvalidateRect(*link.x11, xWindow, nullptr, TRUE) != FALSE;
}

bool KwinXwaylandPost(KwinXLink& link, std::uint32_t xWindow, std::uint32_t kwinPid, ULONG msg, MPARAM mp1, MPARAM mp2) {
  const XwaylandPeer* peer = ReachOrRecord(link, kwinPid);
  return peer && peer->PostMsg(*link.x11, xWindow, msg, mp1, mp2) != FALSE;
}

void CloseKwinXwayland(KwinXLink& link) {
  if (link.x11) LoadedXwaylandPeer()->Close(*link.x11);
  link.x11.reset();
  link.state = XLink::kUnasked;
}

#else

bool KwinX11TakesClose(KwinXLink&, std::uint32_t, std::uint32_t) { return false; }
bool KwinXwaylandReached(KwinXLink&, std::uint32_t) { return false; }
bool KwinXwaylandSetText(KwinXLink&, std::uint32_t, std::uint32_t, PCSZ) {
  RecordKdeError(kErrKdeNoNewTitle, "this program has no X11 backend");
  return false;
}
bool KwinXwaylandInvalidate(KwinXLink&, std::uint32_t, std::uint32_t) {
  RecordKdeError(kErrKdeNoMessages, "this program has no X11 backend");
  return false;
}
bool KwinXwaylandPost(KwinXLink&, std::uint32_t, std::uint32_t, ULONG, MPARAM, MPARAM) {
  RecordKdeError(kErrKdeNoMessages, "this program has no X11 backend");
  return false;
}
void CloseKwinXwayland(KwinXLink&) {}

#endif
