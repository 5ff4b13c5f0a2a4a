// The X11 backend's refusals, read off the same facts as its changes read
// them: the state changes and the kept-above state of x11_changes.cc
// (ChangeState, SetSysModalWindow), the close request of x11_messages.cc
// (RequestClose), and what X11 has no counterpart for at
// all (system values, window ids). Messages sent to a window that is no menu
// are refused too, but only menus are ever sent one. Each test here is the one that
// the operation makes, in the same order, with the same error.
#include "x11_run.h"
#include "x11_errors.h"
#include "x11_ops.h"

namespace {

KnownRefusal Refusal(const char* call, HWND hwnd, ERRORID error) {
  return RefusedCall(call, hwnd, error, X11ErrorMessage(error));
}

KnownRefusal PositionRefusal(HWND hwnd, ULONG fl, ERRORID error) {
  return RefusedPosition(hwnd, fl, error, X11ErrorMessage(error));
}

// Whether the window takes WM_DELETE_WINDOW (its WM_PROTOCOLS lists it).
// What a manager learns only when asked (an above state it does not set, a
// maximized window that it keeps so) is not known ahead and is not listed.
bool TakesDelete(X11Run& run, WindowFacts& f) {
  X11Display& d = run.display;
  for (std::uint32_t atom : PropertyValues(&AskAlongLevel(run, f, &WindowFacts::protocols, d.ewmh.WM_PROTOCOLS, 32)))
    if (atom == d.atoms.wmDeleteWindow) return true;
  return false;
}

}  // namespace

void X11KnownRefusals(X11Run& run, const std::vector<HWND>& windows, std::vector<KnownRefusal>* refusals) {
  X11Display& d = run.display;
  constexpr ULONG kStateChanges = SWP_MINIMIZE | SWP_MAXIMIZE | SWP_RESTORE;
  bool keepsAbove = WmSupports(run.display, d.ewmh._NET_WM_STATE_ABOVE);
  for (HWND hwnd : windows) {
    xcb_window_t w = XWindowOf(run, hwnd);
    if (w == 0 || w == d.root) continue;
    WindowFacts& f = Facts(run, w);
    if (!Exists(run, f)) continue;  // gone since the walk: nothing to keep
    // Only top-level clients change state, whatever the manager can do.
    if (!f.topLevel) refusals->push_back(PositionRefusal(hwnd, kStateChanges, kErrX11NotTopLevel));
    // An EWMH manager without the above state keeps no top-level client above.
    if (f.topLevel && d.ewmhWm && !keepsAbove) refusals->push_back(Refusal("WinSetSysModalWindow", hwnd, kErrX11NoKeepAbove));
    if (!TakesDelete(run, f)) {
      KnownRefusal close = Refusal("WinPostMsg", hwnd, kErrX11NoClose);
      close.hasMsg = true;
      close.msg = WM_CLOSE;
      refusals->push_back(close);
    }
  }
  // Of every window, in ChangeState's order: no manager to minimize or
  // maximize, one that keeps no icons, one that cannot maximize.
  if (!d.wmRunning) refusals->push_back(PositionRefusal(0, SWP_MINIMIZE | SWP_MAXIMIZE, kErrX11NoWindowManager));
  if (d.wmRunning && d.ewmhWm && !WmSupports(run.display, d.ewmh._NET_WM_ACTION_MINIMIZE) && !WmSupports(run.display, d.ewmh._NET_WM_ICON_NAME))
    refusals->push_back(PositionRefusal(0, SWP_MINIMIZE, kErrX11NoMinimize));
  if (d.wmRunning && !WmSupports(run.display, d.ewmh._NET_WM_STATE_MAXIMIZED_VERT)) {
    KnownRefusal r = PositionRefusal(0, SWP_MAXIMIZE, kErrX11NoMaximize);
    // The message names what an EWMH manager lacks, as RecordNoMaximize does.
    if (d.ewmhWm) r.message = "The window manager cannot maximize windows (_NET_SUPPORTED lacks _NET_WM_STATE_MAXIMIZED_VERT)";
    refusals->push_back(r);
  }
  refusals->push_back(Refusal("WinSetSysValue", 0, kErrX11NoSysValues));
  // Every id but those of the menus, which the capture asks of each window
  // itself (the menus that a program exports, or why there are none).
  refusals->push_back(Refusal("WinWindowFromID", 0, kErrX11NoWindowIds));
}
