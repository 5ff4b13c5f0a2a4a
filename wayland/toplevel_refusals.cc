// The refusals of the toplevel protocol's own operations (toplevel_ops.cc),
// read off the same facts: the toplevels listed and the seat. What a
// compositor shows only when asked (phoc ignoring a minimize request) is not
// known ahead. Each test here is the one that the operation makes, in the
// same order, with the same error.
#include "toplevel_refusals.h"

#include "toplevel_session.h"
#include "wayland_errors.h"
#include "wayland_run.h"

namespace {

KnownRefusal Refusal(const char* call, HWND hwnd, ERRORID error) {
  return RefusedCall(call, hwnd, error, WaylandErrorMessage(error));
}

KnownRefusal PositionRefusal(ULONG fl, ERRORID error) { return RefusedPosition(0, fl, error, WaylandErrorMessage(error)); }

}  // namespace

void ToplevelKnownRefusals(ToplevelRun& run, const std::vector<HWND>& windows, std::vector<KnownRefusal>* refusals) {
  for (HWND hwnd : windows) {
    bool known = false;
    for (const Toplevel* t : run.toplevels) known = known || (t->handle == hwnd && !t->closed);
    // Ending system-modality, which no window has, succeeds: the refusal is each window's.
    if (known) refusals->push_back(Refusal("WinSetSysModalWindow", hwnd, kErrWlToplevelCannot));
  }
  // The protocol tells no place (the capture writes each window at (0,0)
  // of size (0,0), so that the copy's place must fail as the real one does),
  // and has no request that hides, shows, moves or sizes, sets a title,
  // repaints or flashes; activation needs a seat.
  refusals->push_back(Refusal("WinQueryWindowPos", 0, kErrWlNoPlace));
  refusals->push_back(PositionRefusal(SWP_HIDE | SWP_SHOW | SWP_MOVE | SWP_SIZE, kErrWlToplevelCannot));
  if (!run.seat) {
    refusals->push_back(PositionRefusal(SWP_ACTIVATE, kErrWlNoSeat));
    refusals->push_back(Refusal("WinSetActiveWindow", 0, kErrWlNoSeat));
  }
  refusals->push_back(Refusal("WinSetWindowText", 0, kErrWlNoTitle));
  refusals->push_back(Refusal("WinInvalidateRect", 0, kErrWlNoRepaint));
  refusals->push_back(Refusal("WinFlashWindow", 0, kErrWlToplevelCannot));
  // And what every window of a Wayland desktop refuses; no Xwayland is reached on this path.
  EveryWaylandWindowRefusals(refusals, false);
}
