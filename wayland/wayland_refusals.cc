// The Wayland backend's refusals, read off the same facts as its operations
// read them: the tree (a tiled window, the focused one, an X11 window and
// whether sway's Xwayland reaches it) on sway, the seat on the toplevel
// protocol, and what Wayland has no counterpart for at all (system values,
// window ids, PM messages). Each test here is the one that the operation
// makes, in the same order, with the same error. What a compositor shows
// only when asked (phoc ignoring a minimize request) is not known ahead.
#include "wayland_refusals.h"

#include "sway_session.h"
#include "toplevel_session.h"
#include "wayland_errors.h"
#include "xwayland_link.h"

namespace {

KnownRefusal Refusal(const char* call, HWND hwnd, ERRORID error) {
  KnownRefusal r;
  r.call = call;
  r.hwnd = hwnd;
  r.error = error;
  r.message = WaylandErrorMessage(error);
  return r;
}

KnownRefusal PositionRefusal(HWND hwnd, ULONG fl, ERRORID error) {
  KnownRefusal r = Refusal("WinSetWindowPos", hwnd, error);
  r.fl = fl;
  return r;
}

KnownRefusal MessageRefusal(HWND hwnd, ULONG msg, ERRORID error) {
  KnownRefusal r = Refusal("WinPostMsg", hwnd, error);
  r.hasMsg = true;
  r.msg = msg;
  return r;
}

// A message that is served: the refusals of every message after it spare it.
KnownRefusal MessagePasses(HWND hwnd, bool hasMsg, ULONG msg) {
  KnownRefusal r;
  r.call = "WinPostMsg";
  r.hwnd = hwnd;
  r.hasMsg = hasMsg;
  r.msg = msg;
  r.passes = true;
  return r;
}

// FLASH ON only: OFF is taken on any window.
KnownRefusal FlashOnRefusal(HWND hwnd, ERRORID error) {
  KnownRefusal r = Refusal("WinFlashWindow", hwnd, error);
  r.fl = 1;
  return r;
}

// Of every window: CLOSE's three messages are taken (WM_CLOSE as the
// window's close request, the other two as nothing more), any other is
// refused; so are menu messages, system values and window ids (the capture
// asks each window for its menus itself); and, without the compositor's
// Xwayland at DISPLAY, the message box.
void EveryWindow(std::vector<KnownRefusal>* refusals, bool xwayland) {
  for (ULONG msg : {(ULONG)WM_CLOSE, (ULONG)WM_SAVEAPPLICATION, (ULONG)WM_QUIT})
    refusals->push_back(MessagePasses(0, true, msg));
  refusals->push_back(Refusal("WinPostMsg", 0, kErrWlNoMessages));
  refusals->push_back(Refusal("WinSendMsg", 0, kErrWlNoMessages));
  refusals->push_back(Refusal("WinSetSysValue", 0, kErrWlNoSysValues));
  refusals->push_back(Refusal("WinWindowFromID", 0, kErrWlNoWindowIds));
  if (!xwayland) refusals->push_back(Refusal("WinMessageBox", 0, kErrWlNoMessageBox));
}

}  // namespace

void SwayKnownRefusals(const std::vector<HWND>& windows, std::vector<KnownRefusal>* refusals) {
  const bool reached = XwaylandReached(SwayPid());
  for (HWND hwnd : windows) {
    const SwayWindow* w = nullptr;
    for (const SwayWindow& each : Tree().windows)
      if (HandleOfWindow(each.id) == hwnd) w = &each;
    if (!w) continue;  // not one of sway's windows: nothing to keep
    // Only a floating window that is shown can be moved or sized.
    if (!w->floating || w->inScratchpad) refusals->push_back(PositionRefusal(hwnd, SWP_MOVE | SWP_SIZE, kErrWlTiled));
    const bool throughX = w->x11 && w->xWindow && reached;
    if (!throughX) refusals->push_back(Refusal("WinSetWindowText", hwnd, kErrWlNoTitle));
    refusals->push_back(Refusal("WinSetSysModalWindow", hwnd, kErrWlNoSysModal));
    if (!throughX) refusals->push_back(Refusal("WinInvalidateRect", hwnd, kErrWlNoRepaint));
    if (w->focused) refusals->push_back(FlashOnRefusal(hwnd, kErrWlFocusedUrgency));
    if (w->x11) {
      // sway would cut off an X11 window that takes no close request.
      if (!X11WindowTakesClose(w->xWindow, SwayPid())) refusals->push_back(MessageRefusal(hwnd, WM_CLOSE, kErrWlX11Close));
      // Any other message reaches it through sway's Xwayland.
      if (throughX) refusals->push_back(MessagePasses(hwnd, false, 0));
    }
  }
  // sway has no minimized and no maximized state.
  refusals->push_back(PositionRefusal(0, SWP_MINIMIZE, kErrWlNoMinimize));
  refusals->push_back(PositionRefusal(0, SWP_MAXIMIZE, kErrWlNoMaximize));
  EveryWindow(refusals, reached);
}

void ToplevelKnownRefusals(const std::vector<HWND>& windows, std::vector<KnownRefusal>* refusals) {
  for (HWND hwnd : windows) {
    bool known = false;
    for (const Toplevel* t : Toplevels()) known = known || (t->handle == hwnd && !t->closed);
    // Ending system-modality, which no window has, succeeds: the refusal is each window's.
    if (known) refusals->push_back(Refusal("WinSetSysModalWindow", hwnd, kErrWlToplevelCannot));
  }
  // The protocol tells no place (the capture writes each window at (0,0)
  // of size (0,0), so that the copy's place must fail as the real one does),
  // and has no request that hides, shows, moves or sizes, sets a title,
  // repaints or flashes; activation needs a seat.
  refusals->push_back(Refusal("WinQueryWindowPos", 0, kErrWlNoPlace));
  refusals->push_back(PositionRefusal(0, SWP_HIDE | SWP_SHOW | SWP_MOVE | SWP_SIZE, kErrWlToplevelCannot));
  if (!ToplevelSeat()) {
    refusals->push_back(PositionRefusal(0, SWP_ACTIVATE, kErrWlNoSeat));
    refusals->push_back(Refusal("WinSetActiveWindow", 0, kErrWlNoSeat));
  }
  refusals->push_back(Refusal("WinSetWindowText", 0, kErrWlNoTitle));
  refusals->push_back(Refusal("WinInvalidateRect", 0, kErrWlNoRepaint));
  refusals->push_back(Refusal("WinFlashWindow", 0, kErrWlToplevelCannot));
  EveryWindow(refusals, XwaylandReached(SwayPid()));
}
