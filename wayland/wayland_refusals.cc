// The Wayland backend's refusals, read off the same facts as its operations
// read them: the tree (a tiled window, the focused one, an X11 window and
// whether sway's Xwayland reaches it) on sway, and what Wayland has no
// counterpart for at all (system values, window ids, PM messages); those of
// the toplevel protocol's own operations are the libwayland part's
// (toplevel_refusals.cc). Each test here is the one that the operation
// makes, in the same order, with the same error.
#include "wayland_refusals.h"

#include "sway_session.h"
#include "wayland_errors.h"
#include "wayland_run.h"
#include "xwayland_link.h"

namespace {

KnownRefusal Refusal(const char* call, HWND hwnd, ERRORID error) {
  return RefusedCall(call, hwnd, error, WaylandErrorMessage(error));
}

KnownRefusal PositionRefusal(HWND hwnd, ULONG fl, ERRORID error) {
  return RefusedPosition(hwnd, fl, error, WaylandErrorMessage(error));
}

KnownRefusal MessageRefusal(HWND hwnd, ULONG msg, ERRORID error) {
  return RefusedMessage(hwnd, msg, error, WaylandErrorMessage(error));
}

// A message that is served: the refusals of every message after it spare it.
KnownRefusal MessagePasses(HWND hwnd, bool hasMsg, ULONG msg) { return PassedMessage(hwnd, hasMsg, msg); }

// FLASH ON only: OFF is taken on any window.
KnownRefusal FlashOnRefusal(HWND hwnd, ERRORID error) {
  KnownRefusal r = Refusal("WinFlashWindow", hwnd, error);
  r.fl = 1;
  return r;
}


}  // namespace

void SwayKnownRefusals(SwayRun& run, const std::vector<HWND>& windows, std::vector<KnownRefusal>* refusals) {
  const bool reached = XwaylandReached(run.link, SwayPid(run));
  for (HWND hwnd : windows) {
    const SwayWindow* w = nullptr;
    for (const SwayWindow& each : run.tree.windows)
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
      if (!X11WindowTakesClose(run.link, w->xWindow, SwayPid(run))) refusals->push_back(MessageRefusal(hwnd, WM_CLOSE, kErrWlX11Close));
      // Any other message reaches it through sway's Xwayland.
      if (throughX) refusals->push_back(MessagePasses(hwnd, false, 0));
    }
  }
  // sway has no minimized and no maximized state.
  refusals->push_back(PositionRefusal(0, SWP_MINIMIZE, kErrWlNoMinimize));
  refusals->push_back(PositionRefusal(0, SWP_MAXIMIZE, kErrWlNoMaximize));
  EveryWaylandWindowRefusals(refusals, reached);
}
