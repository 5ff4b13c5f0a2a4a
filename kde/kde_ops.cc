// The PM operations on KWin's windows. Queries answer from the run's
// report; every change is one request to the run's script, whose answer (the
// window's facts afterwards) is read back before the change counts: a place
// or a maximized state that lands only after the program commits is asked
// for again until it has landed or the bounded wait is over.
#include "kde_ops.h"

#include <time.h>

#include <cstring>
#include <vector>

#include <nlohmann/json.hpp>

#include "backend.h"
#include "error_record.h"
#include "kde_errors.h"
#include "kde_windows.h"
#include "kwin_link.h"
#include "kwin_script.h"
#include "kwin_xwayland.h"
#include "window_enumerations.h"

namespace {

using nlohmann::json;

// How long a change may take to land, and the pause between two looks.
constexpr int kLandingMs = 2000;
constexpr long kLookPauseNs = 10 * 1000 * 1000;

// The window behind the handle; null, with the invalid-window error, for one that the run does not know.
KwinWindow* WindowOf(KdeRun& run, HWND hwnd) {
  for (KwinWindow& w : run.desktop.windows)
    if (w.handle == hwnd) return &w;
  RecordInvalidWindow();
  return nullptr;
}

void Pause() {
  timespec ts{0, kLookPauseNs};
  nanosleep(&ts, nullptr);
}

// Sends one request about the window and takes its answer: the facts
// afterwards replace the run's. False with the error recorded (gone, a
// fault, no answer).
bool Ask(KdeRun& run, KwinWindow* w, const char* op, std::vector<long> numbers) {
  json request = {{"op", op}, {"id", w ? w->id : std::string()}, {"n", numbers}};
  std::string answer;
  if (!KwinRequest(*run.link, request.dump(), &answer)) return false;
  json doc = json::parse(answer, nullptr, false);
  if (doc.is_object() && doc.contains("gone")) {
    RecordInvalidWindow();
    return false;
  }
  if (doc.is_object() && doc.contains("fault")) {
    RecordKdeError(kErrKdeRefused, "the script could not carry the request out");
    return false;
  }
  if (doc.is_object() && doc.contains("done")) return true;
  KwinWindow now;
  std::string why;
  if (!w || !ParseKwinWindow(answer, kMaxCaptionBytes, &now, &why) || now.id != w->id) {
    RecordKdeError(kErrKdeRefused, "the script's answer cannot be read");
    return false;
  }
  now.handle = w->handle;
  *w = now;
  return true;
}

// Looks at the window again until landed(*w) holds; false with the reason when the wait is over first.
template <typename Landed>
bool AwaitLanding(KdeRun& run, KwinWindow* w, Landed landed, const char* what) {
  for (int waited = 0;; waited += 10) {
    if (landed(*w)) return true;
    if (waited >= kLandingMs) break;
    Pause();
    if (!Ask(run, w, "look", {})) return false;
  }
  RecordKdeError(kErrKdeRefused, std::string(what) + " within 2 s");
  return false;
}

// Whether KWin says the window is maximized in both directions; false with the error when it did not answer.
bool Maximized(KdeRun& run, const KwinWindow& w, bool* both, bool* either) {
  bool h = false, v = false;
  if (!KwinMaximized(*run.link, w.id, &h, &v)) return false;
  *both = h && v;
  *either = h || v;
  return true;
}

bool AwaitMaximized(KdeRun& run, KwinWindow* w, bool wanted) {
  for (int waited = 0;; waited += 10) {
    bool both = false, either = false;
    if (!Maximized(run, *w, &both, &either)) return false;
    if (wanted ? both : !either) return true;
    if (waited >= kLandingMs) break;
    Pause();
  }
  RecordKdeError(kErrKdeRefused, wanted ? "the window was not maximized within 2 s" : "the window stayed maximized");
  return false;
}

bool SameRect(const KwinRect& a, const KwinRect& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// The bottom left corner of a client area, as PM places windows.
bool SameCorner(const KwinRect& a, const KwinRect& b) { return a.x == b.x && a.y + a.height == b.y + b.height; }

// Sets the window's frame and waits until its client area is where it was
// asked to be. A program that sizes itself in steps of its own (a terminal's
// whole cells) settles on the nearest size it allows: that counts once it
// holds still, and the frame is then placed again so that the bottom left
// corner is the one asked for.
bool PlaceFrame(KdeRun& run, KwinWindow* w, const KwinRect& frame) {
  const KwinRect before = w->client;
  KwinRect wanted = before;
  wanted.x += frame.x - w->frame.x;
  wanted.y += frame.y - w->frame.y;
  wanted.width += frame.width - w->frame.width;
  wanted.height += frame.height - w->frame.height;
  if (!Ask(run, w, "frame", {frame.x, frame.y, frame.width, frame.height})) return false;
  KwinRect last = w->client;
  int still = 0;
  constexpr int kStillLooks = 5;
  bool settled = false;
  for (int waited = 0; !settled; waited += 10) {
    if (SameRect(w->client, wanted)) return true;
    if (!SameRect(w->client, before)) {
      still = SameRect(w->client, last) ? still + 1 : 0;
      settled = still >= kStillLooks;
    }
    last = w->client;
    if (settled) break;
    if (waited >= kLandingMs) {
      RecordKdeError(kErrKdeRefused, "the window did not take the place and size asked for within 2 s");
      return false;
    }
    Pause();
    if (!Ask(run, w, "look", {})) return false;
  }
  if (SameCorner(w->client, wanted)) return true;
  KwinRect again = w->frame;
  again.x = wanted.x - (w->client.x - w->frame.x);
  again.y = wanted.y + wanted.height - w->client.height - (w->client.y - w->frame.y);
  if (!Ask(run, w, "frame", {again.x, again.y, again.width, again.height})) return false;
  return AwaitLanding(run, w, [&](const KwinWindow& now) { return SameCorner(now.client, wanted); },
                      "the window did not take the place asked for");
}

// A change that takes at once: sets the property and checks the answer.
bool SetFlag(KdeRun& run, KwinWindow* w, const char* op, bool value, bool KwinWindow::*flag, const char* refusal) {
  if (!Ask(run, w, op, {value ? 1 : 0})) return false;
  if (w->*flag != value) {
    RecordKdeError(kErrKdeRefused, refusal);
    return false;
  }
  return true;
}

}  // namespace

bool KdeTakeReport(KdeRun& run, const std::string& report, std::string* reason) {
  return ParseKwinReport(report, kMaxCaptionBytes, &run.desktop, reason);
}

// The desktop's children are KWin's normal windows and dialogs, top first;
// the windows themselves have no children that PM could see.
HENUM KdeBeginEnumWindows(KdeRun& run, HWND hwnd) {
  std::vector<HWND> windows;
  if (hwnd == HWND_DESKTOP) {
    for (const KwinWindow& w : run.desktop.windows) windows.push_back(w.handle);
  } else if (!WindowOf(run, hwnd)) {
    return 0;
  }
  return run.enumerations.Begin(std::move(windows));
}

HWND KdeGetNextWindow(KdeRun& run, HENUM henum) { return run.enumerations.Next(henum); }

BOOL KdeEndEnumWindows(KdeRun& run, HENUM henum) { return run.enumerations.End(henum); }

// The caption, cut to the buffer; the desktop has no text.
LONG KdeQueryWindowText(KdeRun& run, HWND hwnd, LONG cchBufferMax, PCH pchBuffer) {
  if (!pchBuffer || cchBufferMax <= 0) {
    RecordOutOfRange();
    return 0;
  }
  pchBuffer[0] = 0;
  if (hwnd == HWND_DESKTOP) return 0;
  KwinWindow* w = WindowOf(run, hwnd);
  if (!w) return 0;
  std::size_t n = std::min<std::size_t>(w->caption.size(), (std::size_t)cchBufferMax - 1);
  std::memcpy(pchBuffer, w->caption.data(), n);
  pchBuffer[n] = 0;
  return (LONG)n;
}

// Owner and frame owner: the window that this one is transient for, when
// KWin lists it; parent: the desktop.
HWND KdeQueryWindow(KdeRun& run, HWND hwnd, LONG cmd) {
  if (cmd != QW_OWNER && cmd != QW_FRAMEOWNER && cmd != QW_PARENT) {
    RecordKdeError(kErrKdeNoRelation);
    return 0;
  }
  if (hwnd == HWND_DESKTOP) return 0;
  KwinWindow* w = WindowOf(run, hwnd);
  if (!w) return 0;
  if (cmd == QW_PARENT) return HWND_DESKTOP;
  if (w->ownerId.empty()) return 0;
  for (const KwinWindow& o : run.desktop.windows)
    if (o.id == w->ownerId) return o.handle;
  return 0;
}

// The client area in PM's coordinates; minimized and active from the
// report, maximized (both directions) from KWin's getWindowInfo.
BOOL KdeQueryWindowPos(KdeRun& run, HWND hwnd, PSWP pswp) {
  if (!pswp) {
    RecordOutOfRange();
    return FALSE;
  }
  if (hwnd == HWND_DESKTOP) {
    *pswp = PmPlaceOf(run.desktop.screens, run.desktop.screens);
    pswp->hwnd = hwnd;
    return TRUE;
  }
  KwinWindow* w = WindowOf(run, hwnd);
  if (!w) return FALSE;
  if (!run.askedAhead) {
    // A dump asks every window: one pass for all of them rather than a round trip each.
    run.askedAhead = true;
    std::vector<std::string> ids;
    for (const KwinWindow& each : run.desktop.windows) ids.push_back(each.id);
    KwinAskMaximized(*run.link, ids);
  }
  bool both = false, either = false;
  if (!Maximized(run, *w, &both, &either)) return FALSE;
  SWP swp = PmPlaceOf(w->client, run.desktop.screens);
  swp.hwnd = hwnd;
  if (w->minimized) swp.fl |= SWP_MINIMIZE;
  if (both) swp.fl |= SWP_MAXIMIZE;
  if (!w->active) swp.fl |= SWP_DEACTIVATE;
  *pswp = swp;
  return TRUE;
}

// KWin's windows have no PM frame controls and no window ids.
HWND KdeWindowFromID(KdeRun& run, HWND hwndParent, ULONG) {
  if (hwndParent != HWND_DESKTOP && !WindowOf(run, hwndParent)) return 0;
  RecordKdeError(kErrKdeNoWindowIds);
  return 0;
}

// KWin's idea of the window's process; the thread is 0.
BOOL KdeQueryWindowProcess(KdeRun& run, HWND hwnd, PPID ppid, PTID ptid) {
  KwinWindow* w = WindowOf(run, hwnd);
  if (!w) return FALSE;
  if (ppid) *ppid = w->pid;
  if (ptid) *ptid = 0;
  return TRUE;
}

// Minimize, maximize (both directions), restore (from minimized, else from
// maximized), size (the bottom left corner stays) and move (the size stays),
// each read back; KWin's scripting cannot hide or show.
BOOL KdeSetWindowPos(KdeRun& run, HWND hwnd, HWND, LONG x, LONG y, LONG cx, LONG cy, ULONG fl) {
  if (fl & (SWP_HIDE | SWP_SHOW)) {
    if (WindowOf(run, hwnd)) RecordKdeError(kErrKdeNoHide);
    return FALSE;
  }
  KwinWindow* w = WindowOf(run, hwnd);
  if (!w) return FALSE;
  if (fl & SWP_MINIMIZE) return SetFlag(run, w, "minimize", true, &KwinWindow::minimized, "the window cannot be minimized");
  if (fl & SWP_MAXIMIZE) {
    if (!w->maximizable) {
      RecordKdeError(kErrKdeRefused, "the window cannot be maximized");
      return FALSE;
    }
    if (w->minimized && !SetFlag(run, w, "minimize", false, &KwinWindow::minimized, "the window stayed minimized")) return FALSE;
    return Ask(run, w, "maximize", {1, 1}) && AwaitMaximized(run, w, true);
  }
  if (fl & SWP_RESTORE) {
    if (w->minimized) return SetFlag(run, w, "minimize", false, &KwinWindow::minimized, "the window stayed minimized");
    bool both = false, either = false;
    if (!Maximized(run, *w, &both, &either)) return FALSE;
    if (!either) return TRUE;
    return Ask(run, w, "maximize", {0, 0}) && AwaitMaximized(run, w, false);
  }
  if (fl & SWP_SIZE) {
    if (cx <= 0 || cy <= 0) {
      RecordOutOfRange();
      return FALSE;
    }
    if (!PlaceFrame(run, w, FrameForSize(*w, cx, cy))) return FALSE;
  }
  if (fl & SWP_MOVE) return PlaceFrame(run, w, FrameForMove(*w, run.desktop.screens, x, y));
  return TRUE;
}

// A Wayland window's title is its program's own; an X11 window's is set on
// KWin's Xwayland.
BOOL KdeSetWindowText(KdeRun& run, HWND hwnd, PCSZ pszText) {
  KwinWindow* w = WindowOf(run, hwnd);
  if (!w) return FALSE;
  if (w->x11Window) return KwinXwaylandSetText(run.xlink, w->x11Window, KwinProcess(*run.link), pszText) ? TRUE : FALSE;
  RecordKdeError(kErrKdeNoNewTitle);
  return FALSE;
}

// KWin activates the window; the answer must say it is the active one.
BOOL KdeSetActiveWindow(KdeRun& run, HWND, HWND hwnd) {
  KwinWindow* w = WindowOf(run, hwnd);
  if (!w) return FALSE;
  if (!Ask(run, w, "activate", {})) return FALSE;
  return AwaitLanding(run, w, [](const KwinWindow& now) { return now.active; }, "KWin did not activate the window");
}

// ON keeps the window above the others; OFF ends keep-above on every window
// that has it, as KWin keeps no mark of who set it.
BOOL KdeSetSysModalWindow(KdeRun& run, HWND, HWND hwnd) {
  if (hwnd == NULLHANDLE) {
    if (!Ask(run, nullptr, "unabove", {})) return FALSE;
    for (KwinWindow& w : run.desktop.windows) w.keepAbove = false;
    return TRUE;
  }
  KwinWindow* w = WindowOf(run, hwnd);
  if (!w) return FALSE;
  return SetFlag(run, w, "above", true, &KwinWindow::keepAbove, "KWin did not keep the window above");
}

BOOL KdeSetSysValue(KdeRun&, HWND, LONG, LONG) {
  RecordKdeError(kErrKdeNoSysValues);
  return FALSE;
}

// KWin cannot have a Wayland window repainted; an X11 window is, on KWin's Xwayland.
BOOL KdeInvalidateRect(KdeRun& run, HWND hwnd, const RECTL*, BOOL) {
  KwinWindow* w = WindowOf(run, hwnd);
  if (!w) return FALSE;
  if (w->x11Window) return KwinXwaylandInvalidate(run.xlink, w->x11Window, KwinProcess(*run.link)) ? TRUE : FALSE;
  RecordKdeError(kErrKdeNoMessages);
  return FALSE;
}

// ON: the window demands attention (not the active one, which KWin never
// marks); OFF: it no longer does.
BOOL KdeFlashWindow(KdeRun& run, HWND hwnd, BOOL fFlash) {
  KwinWindow* w = WindowOf(run, hwnd);
  if (!w) return FALSE;
  if (fFlash && w->active) {
    RecordKdeError(kErrKdeFlashActive);
    return FALSE;
  }
  return SetFlag(run, w, "attention", fFlash != FALSE, &KwinWindow::attention, "KWin did not mark the window");
}

// WM_CLOSE is KWin's graceful close (an X11 window only when it takes the
// close request: KWin would kill one that does not); WM_SAVEAPPLICATION and
// WM_QUIT, the other two of CLOSE, are taken and do nothing more. Other
// messages reach X11 windows on KWin's Xwayland only.
BOOL KdePostMsg(KdeRun& run, HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  KwinWindow* w = WindowOf(run, hwnd);
  if (!w) return FALSE;
  if (msg == WM_SAVEAPPLICATION || msg == WM_QUIT) return TRUE;
  if (msg != WM_CLOSE) {
    if (w->x11Window) return KwinXwaylandPost(run.xlink, w->x11Window, KwinProcess(*run.link), msg, mp1, mp2) ? TRUE : FALSE;
    RecordKdeError(kErrKdeNoMessages);
    return FALSE;
  }
  if (w->x11Window && !KwinX11TakesClose(run.xlink, w->x11Window, KwinProcess(*run.link))) {
    RecordKdeError(kErrKdeX11NoClose);
    return FALSE;
  }
  return Ask(run, w, "close", {});
}

MRESULT KdeSendMsg(KdeRun&, HWND, ULONG, MPARAM, MPARAM) {
  RecordKdeError(kErrKdeNoMenuMessages);
  return 0;
}

ULONG KdeMessageBox(KdeRun&, HWND, HWND, PCSZ, PCSZ, ULONG, ULONG) {
  RecordKdeError(kErrKdeNoMessageBox);
  return 0;
}
