// The X11 backend's connection to KWin's Xwayland, opened once per run at
// the first X11 window that needs it, through the X11 backend's own
// operations (xwayland_peer.h).
#include "kwin_xwayland.h"

#include "kde_errors.h"

#ifdef TEMBRIAL_KDE_X11
#include "xwayland_peer.h"

namespace {

// The X11 backend's operations when DISPLAY reaches KWin's Xwayland, else
// null (its module is loaded at the first X11 window that needs it).
const XwaylandPeer* Reach(std::uint32_t kwinPid) {
  const XwaylandPeer* peer = ReachXwaylandPeer(kwinPid);
  return peer && peer->Reached(kwinPid) ? peer : nullptr;
}

// The same, with the error recorded when it is not reached.
const XwaylandPeer* ReachOrRecord(std::uint32_t kwinPid) {
  const XwaylandPeer* peer = Reach(kwinPid);
  if (!peer) RecordKdeError(kErrKdeNoXwayland);
  return peer;
}

}  // namespace

bool KwinX11TakesClose(std::uint32_t xWindow, std::uint32_t kwinPid) {
  if (xWindow == 0) return false;
  const XwaylandPeer* peer = Reach(kwinPid);
  return peer && peer->TakesClose(xWindow);
}

bool KwinXwaylandReached(std::uint32_t kwinPid) { return Reach(kwinPid) != nullptr; }

bool KwinXwaylandSetText(std::uint32_t xWindow, std::uint32_t kwinPid, PCSZ text) {
  const XwaylandPeer* peer = ReachOrRecord(kwinPid);
  return peer && peer->SetWindowText(xWindow, text) != FALSE;
}

bool KwinXwaylandInvalidate(std::uint32_t xWindow, std::uint32_t kwinPid) {
  const XwaylandPeer* peer = ReachOrRecord(kwinPid);
  return peer && peer->InvalidateRect(xWindow, nullptr, TRUE) != FALSE;
}

bool KwinXwaylandPost(std::uint32_t xWindow, std::uint32_t kwinPid, ULONG msg, MPARAM mp1, MPARAM mp2) {
  const XwaylandPeer* peer = ReachOrRecord(kwinPid);
  return peer && peer->PostMsg(xWindow, msg, mp1, mp2) != FALSE;
}

void CloseKwinXwayland() {
  if (const XwaylandPeer* peer = LoadedXwaylandPeer()) peer->Close();
}

#else

bool KwinX11TakesClose(std::uint32_t, std::uint32_t) { return false; }
bool KwinXwaylandReached(std::uint32_t) { return false; }
bool KwinXwaylandSetText(std::uint32_t, std::uint32_t, PCSZ) {
  RecordKdeError(kErrKdeNoNewTitle, "this program has no X11 backend");
  return false;
}
bool KwinXwaylandInvalidate(std::uint32_t, std::uint32_t) {
  RecordKdeError(kErrKdeNoMessages, "this program has no X11 backend");
  return false;
}
bool KwinXwaylandPost(std::uint32_t, std::uint32_t, ULONG, MPARAM, MPARAM) {
  RecordKdeError(kErrKdeNoMessages, "this program has no X11 backend");
  return false;
}
void CloseKwinXwayland() {}

#endif
