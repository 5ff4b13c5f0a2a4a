// The PM operations on GNOME Shell's windows. Queries answer from the run's
// List; every change is one call of the extension, whose answer (the
// window's state, or its frame once the move has landed) is read back
// before the change counts. What the shell cannot do to an X11 window goes
// to its Xwayland through the X11 backend when DISPLAY reaches it.
#include "gnome_ops.h"

#include <time.h>

#include <algorithm>
#include <cstring>

#include "common/utf8_cut.h"
#include "error_record.h"
#include "gnome_errors.h"
#include "gnome_menus.h"
#include "gnome_run.h"
#include "menu_book.h"
#include "xwayland_link.h"

namespace {

// The details of a minimize and a maximize that mutter refuses, the same whether known ahead or told.
constexpr const char* kNotMinimized = "the window was not minimized";
constexpr const char* kNotMaximizable = "the window cannot be maximized";

// How long a move or a size may take to land, which the extension waits for.
constexpr std::uint32_t kLandingMs = 2000;
// How long an activation may take to show in the list, and the pause between two looks.
constexpr int kFocusWaitMs = 1000;
constexpr long kLookPauseNs = 20 * 1000 * 1000;


// The window behind the handle; null, with the invalid-window error, for one that the run does not know.
ShellWindow* WindowOf(GnomeRun& run, HWND hwnd) {
  for (ShellWindow& w : run.desktop.windows)
    if (w.handle == hwnd) return &w;
  RecordInvalidWindow();
  return nullptr;
}

bool IsX11(const ShellWindow& w) { return (w.state & kShellX11) != 0; }

linuxmenu::Arguments IdOnly(std::uint64_t id) {
  return [id](sd_bus_message* m) { return sd_bus_message_append(m, "t", id); };
}

linuxmenu::Arguments IdAndFlag(std::uint64_t id, bool flag) {
  return [id, flag](sd_bus_message* m) { return sd_bus_message_append(m, "tb", id, (int)flag); };
}

// Reads a state answer "(u state)" into the window; false with the error recorded.
bool TakeState(ShellWindow* w, const linuxmenu::Reply& reply) {
  std::uint32_t state = 0;
  if (sd_bus_message_read(reply.get(), "u", &state) <= 0) {
    RecordGnomeError(kErrGnomeNoAnswer, "the extension's answer cannot be read");
    return false;
  }
  // Whether the client is X11 is the window's own, whatever an answer says.
  w->state = (state & ~kShellX11) | (w->state & kShellX11);
  return true;
}

// A state change: the call, then the state it left, which must hold `wanted` under `mask`.
bool ChangeState(GnomeRun& run, ShellWindow* w, const char* member, const linuxmenu::Arguments& arguments, std::uint32_t mask,
                 std::uint32_t wanted, const char* refusal) {
  linuxmenu::Reply reply;
  if (!ShellCall(&run.link, member, arguments, kShellCallUsec, &reply) || !TakeState(w, reply)) return false;
  if ((w->state & mask) != wanted) {
    RecordGnomeError(kErrGnomeRefused, refusal);
    return false;
  }
  return true;
}

std::string PmRectText(GnomeRun& run, const ShellRect& r) {
  SWP p = PmPlaceOf(r, run.desktop.height);
  return std::to_string(p.x) + "," + std::to_string(p.y) + " " + std::to_string(p.cx) + "x" + std::to_string(p.cy);
}

// Sets the frame and reads back where it landed, which must be what was asked.
bool PlaceFrame(GnomeRun& run, ShellWindow* w, const ShellRect& frame) {
  linuxmenu::Reply reply;
  const std::uint64_t id = w->id;
  auto arguments = [&](sd_bus_message* m) {
    return sd_bus_message_append(m, "tiiiiu", id, (std::int32_t)frame.x, (std::int32_t)frame.y,
                                 (std::int32_t)frame.width, (std::int32_t)frame.height, kLandingMs);
  };
  // The extension waits for the move to land, up to kLandingMs, before it answers.
  if (!ShellCall(&run.link, "MoveResize", arguments, kShellCallUsec + kLandingMs * 1000u, &reply)) return false;
  std::int32_t x = 0, y = 0, cx = 0, cy = 0;
  if (sd_bus_message_read(reply.get(), "iiii", &x, &y, &cx, &cy) <= 0) {
    RecordGnomeError(kErrGnomeNoAnswer, "the extension's answer cannot be read");
    return false;
  }
  w->frame = {x, y, std::max(cx, 0), std::max(cy, 0)};
  // A maximized or full-screen window was restored first.
  w->state &= ~(kShellMaximizedH | kShellMaximizedV | kShellFullscreen);
  if (w->frame.x != frame.x || w->frame.y != frame.y || w->frame.width != frame.width ||
      w->frame.height != frame.height) {
    RecordGnomeError(kErrGnomeRefused, "the window took " + PmRectText(run, w->frame) + " for " + PmRectText(run, frame) +
                                           " within 2 s");
    return false;
  }
  return true;
}

void Pause() {
  timespec ts{0, kLookPauseNs};
  nanosleep(&ts, nullptr);
}

// Looks at the shell's list again for the window's state now; false with the error recorded.
bool LookAgain(GnomeRun& run, ShellWindow* w) {
  ShellDesktop now;
  bool noExtension = false;
  ERRORID id = 0;
  std::string message;
  if (!ShellList(&run.link, &now, &noExtension, &id, &message)) {
    RecordPmError(id, message);
    return false;
  }
  for (const ShellWindow& each : now.windows)
    if (each.id == w->id) {
      w->state = each.state;
      w->frame = each.frame;
      return true;
    }
  RecordInvalidWindow();
  return false;
}

// The X11 window's Xwayland is reached (DISPLAY is the shell's); false with the error recorded.
bool ReachXwayland(GnomeRun& run, const ShellWindow& w) {
  if (w.xid != 0 && XwaylandReached(run.xlink, ShellProcess(&run.link))) return true;
  RecordGnomeError(kErrGnomeNoXwayland);
  return false;
}

}  // namespace

// The desktop's children are the shell's normal windows and dialogs, top
// first; the windows themselves have no children that PM could see.
HENUM GnomeBeginEnumWindows(GnomeRun& run, HWND hwnd) {
  std::vector<HWND> windows;
  if (hwnd == HWND_DESKTOP) {
    for (const ShellWindow& w : run.desktop.windows) windows.push_back(w.handle);
  } else if (!WindowOf(run, hwnd)) {
    return 0;
  }
  return run.enums.Begin(std::move(windows));
}

HWND GnomeGetNextWindow(GnomeRun& run, HENUM henum) { return run.enums.Next(henum); }

BOOL GnomeEndEnumWindows(GnomeRun& run, HENUM henum) { return run.enums.End(henum); }

// The title, cut to the buffer on a character boundary; the desktop has no text.
LONG GnomeQueryWindowText(GnomeRun& run, HWND hwnd, LONG cchBufferMax, PCH pchBuffer) {
  if (!pchBuffer || cchBufferMax <= 0) {
    RecordOutOfRange();
    return 0;
  }
  pchBuffer[0] = 0;
  if (hwnd == HWND_DESKTOP) return 0;
  ShellWindow* w = WindowOf(run, hwnd);
  if (!w) return 0;
  std::size_t n = Utf8CutLength(w->title, (std::size_t)cchBufferMax - 1);
  std::memcpy(pchBuffer, w->title.data(), n);
  pchBuffer[n] = 0;
  return (LONG)n;
}

// Owner and frame owner: the window that this one is transient for, when
// the shell lists it; parent: the desktop.
HWND GnomeQueryWindow(GnomeRun& run, HWND hwnd, LONG cmd) {
  if (cmd != QW_OWNER && cmd != QW_FRAMEOWNER && cmd != QW_PARENT) {
    RecordGnomeError(kErrGnomeNoRelation);
    return 0;
  }
  if (hwnd == HWND_DESKTOP) return 0;
  ShellWindow* w = WindowOf(run, hwnd);
  if (!w) return 0;
  if (cmd == QW_PARENT) return HWND_DESKTOP;
  if (w->owner == 0) return 0;
  for (const ShellWindow& o : run.desktop.windows)
    if (o.id == w->owner) return o.handle;
  return 0;
}

// The frame in PM's coordinates, with the minimized, maximized (both
// directions) and focused states of the list.
BOOL GnomeQueryWindowPos(GnomeRun& run, HWND hwnd, PSWP pswp) {
  if (!pswp) {
    RecordOutOfRange();
    return FALSE;
  }
  if (hwnd == HWND_DESKTOP) {
    *pswp = PmPlaceOf({0, 0, run.desktop.width, run.desktop.height}, run.desktop.height);
    pswp->hwnd = hwnd;
    return TRUE;
  }
  ShellWindow* w = WindowOf(run, hwnd);
  if (!w) return FALSE;
  SWP swp = PmPlaceOf(w->frame, run.desktop.height);
  swp.hwnd = hwnd;
  if (w->state & kShellMinimized) swp.fl |= SWP_MINIMIZE;
  if ((w->state & (kShellMaximizedH | kShellMaximizedV)) == (kShellMaximizedH | kShellMaximizedV)) swp.fl |= SWP_MAXIMIZE;
  if (!(w->state & kShellFocused)) swp.fl |= SWP_DEACTIVATE;
  *pswp = swp;
  return TRUE;
}

// The menu bar that the window exports (read through the paths that the
// shell knows); GNOME's windows have no other child ids.
HWND GnomeWindowFromID(GnomeRun& run, HWND hwndParent, ULONG id) {
  ShellWindow* w = hwndParent == HWND_DESKTOP ? nullptr : WindowOf(run, hwndParent);
  if (hwndParent != HWND_DESKTOP && !w) return 0;
  if (w && id == FID_MENU) return GnomeMenuBarOf(run, *w);
  RecordGnomeError(id == FID_SYSMENU ? kErrGnomeNoSystemMenu : kErrGnomeNoWindowIds);
  return 0;
}

// The window's process as the shell knows it (a menu's: its exporter's); the thread is 0.
BOOL GnomeQueryWindowProcess(GnomeRun& run, HWND hwnd, PPID ppid, PTID ptid) {
  PID pid = 0;
  if (const BookedMenu* menu = BookedMenuOf(run.menuBook, hwnd)) {
    pid = menu->pid;
  } else {
    ShellWindow* w = WindowOf(run, hwnd);
    if (!w) return FALSE;
    pid = w->pid;
  }
  if (ppid) *ppid = pid;
  if (ptid) *ptid = 0;
  return TRUE;
}

// Minimize, maximize (both directions), restore (from minimized, else from
// maximized), size (the bottom left corner stays) and move (the size
// stays), each read back; the shell hides no window for another program.
// A minimize or maximize that the window's state bits say mutter would not
// carry out is refused without a call, as a capture knows it ahead.
BOOL GnomeSetWindowPos(GnomeRun& run, HWND hwnd, HWND, LONG x, LONG y, LONG cx, LONG cy, ULONG fl) {
  ShellWindow* w = WindowOf(run, hwnd);
  if (!w) return FALSE;
  if (fl & (SWP_HIDE | SWP_SHOW)) {
    RecordGnomeError(kErrGnomeNoHide);
    return FALSE;
  }
  const std::uint64_t id = w->id;
  constexpr std::uint32_t kBoth = kShellMaximizedH | kShellMaximizedV;
  if (fl & SWP_MINIMIZE) {
    // mutter would leave the window as it was (an X11 dialog, say): refused without asking.
    if (w->state & kShellNoMinimize) {
      RecordGnomeError(kErrGnomeRefused, kNotMinimized);
      return FALSE;
    }
    return ChangeState(run, w, "Minimize", IdOnly(id), kShellMinimized, kShellMinimized, kNotMinimized);
  }
  if (fl & SWP_MAXIMIZE) {
    // Refused before a minimized window is shown, so that the refusal changes nothing.
    if (w->state & kShellNoMaximize) {
      RecordGnomeError(kErrGnomeRefused, kNotMaximizable);
      return FALSE;
    }
    if ((w->state & kShellMinimized) &&
        !ChangeState(run, w, "Unminimize", IdOnly(id), kShellMinimized, 0, "the window stayed minimized"))
      return FALSE;
    return ChangeState(run, w, "Maximize", IdOnly(id), kBoth, kBoth, kNotMaximizable);
  }
  if (fl & SWP_RESTORE) {
    if (w->state & kShellMinimized)
      return ChangeState(run, w, "Unminimize", IdOnly(id), kShellMinimized, 0, "the window stayed minimized");
    if (!(w->state & kBoth)) return TRUE;
    return ChangeState(run, w, "Unmaximize", IdOnly(id), kBoth, 0, "the window stayed maximized");
  }
  if (fl & SWP_SIZE) {
    if (cx <= 0 || cy <= 0) {
      RecordOutOfRange();
      return FALSE;
    }
    if (!PlaceFrame(run, w, FrameForSize(w->frame, cx, cy))) return FALSE;
  }
  if (fl & SWP_MOVE) return PlaceFrame(run, w, FrameForMove(w->frame, run.desktop.height, x, y));
  return TRUE;
}

// A Wayland window's title is its program's own; an X11 window's is set on the shell's Xwayland.
BOOL GnomeSetWindowText(GnomeRun& run, HWND hwnd, PCSZ pszText) {
  ShellWindow* w = WindowOf(run, hwnd);
  if (!w) return FALSE;
  if (!IsX11(*w)) {
    RecordGnomeError(kErrGnomeNoNewTitle);
    return FALSE;
  }
  return ReachXwayland(run, *w) ? XwaylandSetWindowText(run.xlink, w->xid, pszText) : FALSE;
}

// The shell activates the window; its state must then say it has the focus
// (an X11 window takes it a moment later: the list is looked at again, bounded).
BOOL GnomeSetActiveWindow(GnomeRun& run, HWND, HWND hwnd) {
  ShellWindow* w = WindowOf(run, hwnd);
  if (!w) return FALSE;
  linuxmenu::Reply reply;
  if (!ShellCall(&run.link, "Activate", IdOnly(w->id), kShellCallUsec, &reply) || !TakeState(w, reply)) return FALSE;
  for (int waited = 0; !(w->state & kShellFocused); waited += 20) {
    if (waited >= kFocusWaitMs) {
      RecordGnomeError(kErrGnomeRefused, "the window did not take the focus within 1 s");
      return FALSE;
    }
    Pause();
    if (!LookAgain(run, w)) return FALSE;
  }
  return TRUE;
}

// ON keeps the window above the others; OFF ends keep-above on every window
// that has it (the calls sent at once), as the shell keeps no mark of who set it.
BOOL GnomeSetSysModalWindow(GnomeRun& run, HWND, HWND hwnd) {
  if (hwnd != NULLHANDLE) {
    ShellWindow* w = WindowOf(run, hwnd);
    if (!w) return FALSE;
    return ChangeState(run, w, "SetAbove", IdAndFlag(w->id, true), kShellAbove, kShellAbove,
                       "the shell did not keep the window above")
               ? TRUE
               : FALSE;
  }
  std::vector<ShellWindow*> above;
  std::vector<linuxmenu::Arguments> calls;
  for (ShellWindow& w : run.desktop.windows)
    if (w.state & kShellAbove) {
      above.push_back(&w);
      calls.push_back(IdAndFlag(w.id, false));
    }
  std::vector<linuxmenu::Reply> replies;
  std::vector<bool> ok;
  ShellCallEach(&run.link, "SetAbove", calls, kShellCallUsec, &replies, &ok);
  bool all = true;
  for (std::size_t i = 0; i < above.size(); ++i) {
    if (!ok[i]) {
      all = false;
      continue;
    }
    if (!TakeState(above[i], replies[i])) all = false;
    else if (above[i]->state & kShellAbove) {
      RecordGnomeError(kErrGnomeRefused, "a window stayed above the others");
      all = false;
    }
  }
  return all ? TRUE : FALSE;
}

BOOL GnomeSetSysValue(GnomeRun&, HWND, LONG, LONG) {
  RecordGnomeError(kErrGnomeNoSysValues);
  return FALSE;
}

// The shell cannot have a Wayland window repainted; an X11 window is, on its Xwayland.
BOOL GnomeInvalidateRect(GnomeRun& run, HWND hwnd, const RECTL* prcl, BOOL fIncludeChildren) {
  ShellWindow* w = WindowOf(run, hwnd);
  if (!w) return FALSE;
  if (!IsX11(*w)) {
    RecordGnomeError(kErrGnomeNoMessages);
    return FALSE;
  }
  return ReachXwayland(run, *w) ? XwaylandInvalidateRect(run.xlink, w->xid, prcl, fIncludeChildren) : FALSE;
}

// ON: the window demands attention, read back (mutter takes no demand of a
// window that no other covers); OFF: it no longer does.
BOOL GnomeFlashWindow(GnomeRun& run, HWND hwnd, BOOL fFlash) {
  ShellWindow* w = WindowOf(run, hwnd);
  if (!w) return FALSE;
  linuxmenu::Reply reply;
  int took = 0;
  if (!ShellCall(&run.link, "DemandAttention", IdAndFlag(w->id, fFlash != FALSE), kShellCallUsec, &reply)) return FALSE;
  if (sd_bus_message_read(reply.get(), "b", &took) <= 0) {
    RecordGnomeError(kErrGnomeNoAnswer, "the extension's answer cannot be read");
    return FALSE;
  }
  if (!took) {
    if (fFlash) RecordGnomeError(kErrGnomeFlashIgnored);
    else RecordGnomeError(kErrGnomeRefused, "the window still demands attention");
    return FALSE;
  }
  w->state = fFlash ? (w->state | kShellAttention) : (w->state & ~kShellAttention);
  return TRUE;
}

// WM_CLOSE is the shell's graceful close (an X11 window only when it takes
// the close request, which its protocols on the shell's Xwayland tell:
// mutter would kill one that does not); WM_SAVEAPPLICATION and WM_QUIT, the
// other two of CLOSE, are taken and do nothing more. Other messages reach
// X11 windows on the shell's Xwayland only.
BOOL GnomePostMsg(GnomeRun& run, HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  ShellWindow* w = WindowOf(run, hwnd);
  if (!w) return FALSE;
  if (msg == WM_SAVEAPPLICATION || msg == WM_QUIT) return TRUE;
  if (msg != WM_CLOSE) {
    if (!IsX11(*w)) {
      RecordGnomeError(kErrGnomeNoMessages);
      return FALSE;
    }
    return ReachXwayland(run, *w) ? XwaylandPostMsg(run.xlink, w->xid, msg, mp1, mp2) : FALSE;
  }
  if (IsX11(*w)) {
    std::uint32_t shell = ShellProcess(&run.link);
    if (w->xid == 0 || !XwaylandReached(run.xlink, shell)) {
      RecordGnomeError(kErrGnomeX11NoClose, "its protocols cannot be read: DISPLAY is not the shell's Xwayland");
      return FALSE;
    }
    if (!X11WindowTakesClose(run.xlink, w->xid, shell)) {
      RecordGnomeError(kErrGnomeX11NoClose);
      return FALSE;
    }
  }
  linuxmenu::Reply reply;
  return ShellCall(&run.link, "Close", IdAndFlag(w->id, IsX11(*w)), kShellCallUsec, &reply) ? TRUE : FALSE;
}

// Menus answer the menu messages from what was read; windows answer none.
MRESULT GnomeSendMsg(GnomeRun& run, HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (IsMenuHandle(run.menuBook, hwnd)) return AnswerMenuMessage(run.menuBook, hwnd, msg, mp1, mp2);
  RecordGnomeError(kErrGnomeNoMenuMessages);
  return 0;
}

// PM's message box on the shell's Xwayland, where DISPLAY reaches it.
ULONG GnomeMessageBox(GnomeRun& run, HWND, HWND, PCSZ pszText, PCSZ pszCaption, ULONG idWindow, ULONG flStyle) {
  ULONG answer = 0;
  if (ShowX11MessageBox(run.xlink, ShellProcess(&run.link), pszText, pszCaption, idWindow, flStyle, &answer)) return answer;
  RecordGnomeError(kErrGnomeNoMessageBox);
  return 0;
}

namespace {

KnownRefusal Refusal(const char* call, HWND hwnd, ERRORID error) {
  return RefusedCall(call, hwnd, error, GnomeErrorMessage(error));
}

// A message of CLOSE's that WinPostMsg serves ahead of the window's broader refusal after it.
KnownRefusal Served(HWND hwnd, ULONG msg) { return PassedMessage(hwnd, true, msg); }

// mutter's test of a demand for attention: two frames overlap when they share an inner point.
bool Overlap(const ShellRect& a, const ShellRect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// Whether mutter takes the window's demand for attention: one that demands it
// already, a minimized one, or one that a window above it (in the list's
// stacking order, top first) overlaps; one in full view it ignores.
bool TakesAttention(const GnomeRun& run, const ShellWindow& w) {
  if (w.state & (kShellAttention | kShellMinimized)) return true;
  for (const ShellWindow& above : run.desktop.windows) {
    if (&above == &w) return false;
    if (Overlap(above.frame, w.frame)) return true;
  }
  return false;
}

}  // namespace

// Read off the same facts as the operations read them, in their order.
void GnomeKnownRefusals(GnomeRun& run, const std::vector<HWND>& windows, std::vector<KnownRefusal>* refusals) {
  std::uint32_t shell = ShellProcess(&run.link);
  for (HWND hwnd : windows) {
    const ShellWindow* w = nullptr;
    for (const ShellWindow& each : run.desktop.windows)
      if (each.handle == hwnd) w = &each;
    if (!w) continue;
    // WinSetWindowPos tests MINIMIZE before MAXIMIZE.
    if (w->state & kShellNoMinimize) {
      KnownRefusal r = Refusal("WinSetWindowPos", hwnd, kErrGnomeRefused);
      r.fl = SWP_MINIMIZE;
      r.message = GnomeErrorMessage(kErrGnomeRefused, kNotMinimized);
      refusals->push_back(r);
    }
    if (w->state & kShellNoMaximize) {
      KnownRefusal r = Refusal("WinSetWindowPos", hwnd, kErrGnomeRefused);
      r.fl = SWP_MAXIMIZE;
      r.message = GnomeErrorMessage(kErrGnomeRefused, kNotMaximizable);
      refusals->push_back(r);
    }
    bool reached = IsX11(*w) && w->xid != 0 && XwaylandReached(run.xlink, shell);
    ERRORID notX11 = IsX11(*w) ? (reached ? 0 : kErrGnomeNoXwayland) : kErrGnomeNoNewTitle;
    if (notX11) refusals->push_back(Refusal("WinSetWindowText", hwnd, notX11));
    ERRORID noMessages = IsX11(*w) ? (reached ? 0 : kErrGnomeNoXwayland) : kErrGnomeNoMessages;
    if (noMessages) refusals->push_back(Refusal("WinInvalidateRect", hwnd, noMessages));
    // WinPostMsg: CLOSE's other two messages are taken; WM_CLOSE is refused
    // an X11 window that takes no close request (or whose protocols cannot be
    // read); any other message is refused where REFRESH is.
    refusals->push_back(Served(hwnd, WM_SAVEAPPLICATION));
    refusals->push_back(Served(hwnd, WM_QUIT));
    if (IsX11(*w)) {
      KnownRefusal close = Refusal("WinPostMsg", hwnd, kErrGnomeX11NoClose);
      close.hasMsg = true;
      close.msg = WM_CLOSE;
      if (!reached) {
        close.message = GnomeErrorMessage(kErrGnomeX11NoClose, "its protocols cannot be read: DISPLAY is not the shell's Xwayland");
        refusals->push_back(close);
      } else if (!X11WindowTakesClose(run.xlink, w->xid, shell)) {
        refusals->push_back(close);
      }
    } else {
      refusals->push_back(Served(hwnd, WM_CLOSE));
    }
    if (noMessages) refusals->push_back(Refusal("WinPostMsg", hwnd, noMessages));
    if (!TakesAttention(run, *w)) {
      KnownRefusal flash = Refusal("WinFlashWindow", hwnd, kErrGnomeFlashIgnored);
      flash.fl = 1;
      refusals->push_back(flash);
    }
  }
  KnownRefusal hide = Refusal("WinSetWindowPos", 0, kErrGnomeNoHide);
  hide.fl = SWP_HIDE | SWP_SHOW;
  refusals->push_back(hide);
  refusals->push_back(Refusal("WinSetSysValue", 0, kErrGnomeNoSysValues));
  // Every id but the menu's, which the capture asks of each window itself.
  refusals->push_back(Refusal("WinWindowFromID", 0, kErrGnomeNoWindowIds));
}
