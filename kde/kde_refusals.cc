// The KDE backend's refusals, read off the same facts as its operations
// read them (kde_ops.cc): the report's windows (a Wayland window or an X11
// one, maximizable, active) and whether DISPLAY is KWin's Xwayland, and what
// KWin's scripting cannot do at all (hide and show, system values, window
// ids, menu messages, a message box). Each test here is the one that the
// operation makes, in the same order, with the same error. What KWin shows
// only when asked (a minimize or keep-above it does not carry out) is not
// known ahead.
#include "kde_refusals.h"

#include "kde_errors.h"
#include "kde_run.h"
#include "kde_windows.h"
#include "kwin_link.h"
#include "kwin_xwayland.h"

namespace {

KnownRefusal Refusal(const char* call, HWND hwnd, ERRORID error) {
  return RefusedCall(call, hwnd, error, KdeErrorMessage(error));
}

// The one message refused on the window.
KnownRefusal MessageRefusal(HWND hwnd, ULONG msg, ERRORID error) {
  return RefusedMessage(hwnd, msg, error, KdeErrorMessage(error));
}

// The one message served on the window: the refusals of every message after it spare it.
KnownRefusal MessagePasses(HWND hwnd, ULONG msg) { return PassedMessage(hwnd, true, msg); }

}  // namespace

void KdeKnownRefusals(KdeRun& run, const std::vector<HWND>& windows, std::vector<KnownRefusal>* refusals) {
  const KwinDesktop& desktop = run.desktop;
  const bool reached = KwinXwaylandReached(run.xlink, KwinProcess(*run.link));
  for (HWND hwnd : windows) {
    const KwinWindow* w = nullptr;
    for (const KwinWindow& each : desktop.windows)
      if (each.handle == hwnd) w = &each;
    if (!w) continue;  // not one of KWin's windows: nothing to keep
    if (!w->maximizable) {
      KnownRefusal r = Refusal("WinSetWindowPos", hwnd, kErrKdeRefused);
      r.fl = SWP_MAXIMIZE;
      r.message += ": the window cannot be maximized";
      refusals->push_back(r);
    }
    if (w->x11Window && !reached) {
      // Out of reach: what only KWin's Xwayland could do is refused.
      refusals->push_back(Refusal("WinSetWindowText", hwnd, kErrKdeNoXwayland));
      refusals->push_back(Refusal("WinInvalidateRect", hwnd, kErrKdeNoXwayland));
    } else if (!w->x11Window) {
      refusals->push_back(Refusal("WinSetWindowText", hwnd, kErrKdeNoNewTitle));
      refusals->push_back(Refusal("WinInvalidateRect", hwnd, kErrKdeNoMessages));
    }
    if (w->active) {
      KnownRefusal r = Refusal("WinFlashWindow", hwnd, kErrKdeFlashActive);
      r.fl = 1;  // FLASH ON only: OFF is taken
      refusals->push_back(r);
    }
    // CLOSE's other two messages are taken on every window.
    refusals->push_back(MessagePasses(hwnd, WM_SAVEAPPLICATION));
    refusals->push_back(MessagePasses(hwnd, WM_QUIT));
    if (w->x11Window) {
      // KWin would kill an X11 window that takes no close request.
      if (!KwinX11TakesClose(run.xlink, w->x11Window, KwinProcess(*run.link)))
        refusals->push_back(MessageRefusal(hwnd, WM_CLOSE, kErrKdeX11NoClose));
      if (!reached) refusals->push_back(Refusal("WinPostMsg", hwnd, kErrKdeNoXwayland));
    } else {
      // A Wayland window takes its close request and nothing else.
      refusals->push_back(MessagePasses(hwnd, WM_CLOSE));
      refusals->push_back(Refusal("WinPostMsg", hwnd, kErrKdeNoMessages));
    }
  }
  // Of every window, in KdeSetWindowPos's order: no hiding or showing.
  KnownRefusal hide = Refusal("WinSetWindowPos", 0, kErrKdeNoHide);
  hide.fl = SWP_HIDE | SWP_SHOW;
  refusals->push_back(hide);
  refusals->push_back(Refusal("WinSetSysValue", 0, kErrKdeNoSysValues));
  refusals->push_back(Refusal("WinSendMsg", 0, kErrKdeNoMenuMessages));
  refusals->push_back(Refusal("WinMessageBox", 0, kErrKdeNoMessageBox));
  // Every id but those of the menus, which the capture asks of each window itself.
  refusals->push_back(Refusal("WinWindowFromID", 0, kErrKdeNoWindowIds));
}
