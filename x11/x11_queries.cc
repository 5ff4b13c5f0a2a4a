// Enumeration and queries on X11: the desktop is the root window, its
// children the managed top-level clients, theirs their X children; every
// answer comes from the facts asked ahead (window_facts.h).
#include <cstring>
#include <vector>

#include "common/utf8_cut.h"
#include "error_record.h"
#include "pm_geometry.h"
#include "x11_run.h"
#include "x11_errors.h"
#include "x11_menus.h"
#include "window_enumerations.h"
#include "x11_ops.h"

namespace {

// The facts of the window behind hwnd; null, with the error recorded, for a handle that names none.
WindowFacts* WindowOf(X11Run& run, HWND hwnd) {
  xcb_window_t w = XWindowOf(run, hwnd);
  if (w == 0) {
    RecordInvalidWindow();
    return nullptr;
  }
  return &Facts(run, w);
}

}  // namespace

xcb_window_t XWindowOf(X11Run& run, HWND hwnd) {
  if (hwnd == HWND_DESKTOP) return run.display.root;
  // 0 and PM's other reserved handles name no X window.
  if (hwnd <= kLastReservedHandle) return 0;
  return hwnd;
}

HWND HandleOf(X11Run& run, xcb_window_t window) { return window == run.display.root ? HWND_DESKTOP : window; }

// The children at this moment; a window that went away after an enumeration
// listed it has no children (not an error: it is gone by the time it is examined).
static HENUM BeginEnumWindows(X11Run& run, HWND hwnd) {
  std::vector<xcb_window_t> windows;
  if (hwnd == HWND_DESKTOP) {
    windows = TopLevelClients(run);
  } else {
    WindowFacts* f = WindowOf(run, hwnd);
    if (!f) return 0;
    const std::vector<xcb_window_t>* children = ChildrenOf(run, *f);
    if (children) {
      windows = *children;
    } else if (f->level < 0) {
      RecordXError(run.display, f->tree.Error());
      return 0;
    }
  }
  // No child is the root, so each X window is its own handle.
  return run.enumerations.Begin(std::vector<HWND>(windows.begin(), windows.end()), hwnd == HWND_DESKTOP);
}

// The next child of the snapshot, 0 after the last; it is asked about now
// if it was not, with the windows after it (HandOut).
static HWND GetNextWindow(X11Run& run, HENUM henum) {
  WindowEnumeration* e = run.enumerations.Find(henum);
  if (!e) return 0;
  if (e->growing && e->next >= e->windows.size()) {
    // The desktop's clients are found a batch at a time: the next batch now.
    if (TopLevelClients(run).size() <= e->windows.size()) MoreTopLevelClients(run);
    const std::vector<xcb_window_t>& top = TopLevelClients(run);
    if (top.size() > e->windows.size()) e->windows.insert(e->windows.end(), top.begin() + (long)e->windows.size(), top.end());
  }
  if (e->next >= e->windows.size()) return 0;
  xcb_window_t w = (xcb_window_t)e->windows[e->next++];
  HandOut(run, Facts(run, w));
  return HandleOf(run, w);
}

// Ends the enumeration; its handle is free for reuse.
static BOOL EndEnumWindows(X11Run& run, HENUM henum) { return run.enumerations.End(henum); }

// _NET_WM_NAME, else WM_NAME, as UTF-8, cut on a character boundary.
static LONG QueryWindowText(X11Run& run, HWND hwnd, LONG cchBufferMax, PCH pchBuffer) {
  if (!pchBuffer || cchBufferMax <= 0) {
    RecordOutOfRange();
    return 0;
  }
  pchBuffer[0] = 0;
  WindowFacts* f = WindowOf(run, hwnd);
  if (!f) return 0;
  // The root has no title.
  if (f->window == run.display.root) return 0;
  std::string title;
  if (!TitleOf(run, *f, &title, (std::size_t)cchBufferMax - 1)) {
    NoteTextRead(run, *f, false);
    return 0;
  }
  std::size_t n = Utf8CutLength(title, (std::size_t)cchBufferMax - 1);
  std::memcpy(pchBuffer, title.data(), n);
  pchBuffer[n] = 0;
  NoteTextRead(run, *f, n > 0);
  return (LONG)n;
}

// Owner and frame owner: WM_TRANSIENT_FOR when it names a live window;
// parent: the desktop for a top-level client, else the X parent.
static HWND QueryWindow(X11Run& run, HWND hwnd, LONG cmd) {
  WindowFacts* f = WindowOf(run, hwnd);
  if (!f) return 0;
  if (cmd != QW_OWNER && cmd != QW_FRAMEOWNER && cmd != QW_PARENT) {
    RecordX11Error(kErrX11NoRelation);
    return 0;
  }
  X11Display& d = run.display;
  if (f->window == d.root) return 0;
  if (!Exists(run, *f)) return 0;
  if (cmd == QW_PARENT) {
    if (f->topLevel) return HWND_DESKTOP;
    if (f->level > 0) return HandleOf(run, f->parent);
    xcb_query_tree_reply_t* tree = f->tree.Get();
    if (!tree) {
      RecordXError(run.display, f->tree.Error());
      return 0;
    }
    return HandleOf(run, tree->parent);
  }
  if (!f->transient.Asked()) AskProperty(run.display, &f->transient, f->window, XCB_ATOM_WM_TRANSIENT_FOR, 1);
  std::vector<std::uint32_t> owner = PropertyValues(&f->transient);
  if (owner.empty() || owner[0] <= kLastReservedHandle || owner[0] == d.root || owner[0] == f->window) return 0;
  // A dead owner is no owner: an answer, not an error.
  WindowFacts& o = Facts(run, owner[0]);
  if (!o.geometry.Asked()) o.geometry.Ask(run.display, xcb_get_geometry(d.c, o.window).sequence);
  return o.geometry.Get() ? owner[0] : 0;
}

// The window's outer corner and inner size in PM's coordinates (y up from the
// parent's bottom), minimized, maximized, hidden and deactivated as the
// window manager's properties say.
static BOOL QueryWindowPos(X11Run& run, HWND hwnd, PSWP pswp) {
  WindowFacts* f = WindowOf(run, hwnd);
  if (!f || !pswp) {
    if (!pswp) RecordOutOfRange();
    return FALSE;
  }
  X11Display& d = run.display;
  std::memset(pswp, 0, sizeof *pswp);
  pswp->hwnd = hwnd;
  std::int32_t screenHeight = d.screen->height_in_pixels;
  if (f->window == d.root) {
    pswp->cx = d.screen->width_in_pixels;
    pswp->cy = screenHeight;
    return TRUE;
  }
  AskPlace(run, *f);
  if (!Exists(run, *f)) return FALSE;
  xcb_get_geometry_reply_t* g = f->geometry.Get();
  XPlace place;
  place.width = g->width;
  place.height = g->height;
  std::int32_t parentHeight = screenHeight;
  if (f->topLevel) {
    xcb_translate_coordinates_reply_t* where = f->where.Get();
    if (!where) {
      RecordXError(run.display, f->where.Error());
      return FALSE;
    }
    place.x = where->dst_x - g->border_width;
    place.y = where->dst_y - g->border_width;
  } else {
    place.x = g->x;
    place.y = g->y;
    if (!ParentHeight(run, *f, &parentHeight)) return FALSE;
  }
  if (f->topLevel) {
    // A GTK window's invisible shadow is no part of the window the user sees.
    Margins shadow = ShadowOf(run, *f);
    place.x += shadow.left;
    place.y += shadow.top;
    place.width -= shadow.left + shadow.right;
    place.height -= shadow.top + shadow.bottom;
  }
  ULONG fl = 0;
  bool iconic = IsIconic(run, *f);
  if (iconic) fl |= SWP_MINIMIZE;
  if (IsMaximized(run, *f)) fl |= SWP_MAXIMIZE;
  if (f->window != ActiveClient(run)) fl |= SWP_DEACTIVATE;
  // Hidden: unmapped and not iconic, where the map state is known (the
  // windows on our withdrawn list, and all of them without EWMH).
  bool unmapped = f->attributes.Asked() && f->attributes.Get() && f->attributes.Get()->map_state == XCB_MAP_STATE_UNMAPPED;
  if (unmapped && !iconic) fl |= SWP_HIDE;
  pswp->fl = fl;
  pswp->x = place.x;
  pswp->y = FlipY(place.y, place.height, parentHeight);
  pswp->cx = place.width;
  pswp->cy = place.height;
  return TRUE;
}

// FID_MENU: the menu bar that the program exports (x11_menus.h); FID_SYSMENU:
// the window manager's menu, which no program can read; X11 windows have no
// other window ids.
static HWND WindowFromID(X11Run& run, HWND hwndParent, ULONG id) {
  WindowFacts* f = WindowOf(run, hwndParent);
  if (!f) return 0;
  if (id == FID_MENU) return Exists(run, *f) ? MenuBarOf(run, *f) : 0;
  if (id == FID_SYSMENU) return SystemMenuOf(*f);
  RecordX11Error(kErrX11NoWindowIds);
  return 0;
}

// _NET_WM_PID, else the X-Resource extension's idea of the client's process,
// else 0; the thread is always 0.
static BOOL QueryWindowProcess(X11Run& run, HWND hwnd, PPID ppid, PTID ptid) {
  PID pid = 0;
  // A menu belongs to the program that exports it.
  if (!MenuProcess(run, hwnd, &pid)) {
    WindowFacts* f = WindowOf(run, hwnd);
    if (!f || !Exists(run, *f)) return FALSE;
    pid = ProcessOf(run, *f);
  }
  if (ppid) *ppid = pid;
  if (ptid) *ptid = 0;
  return TRUE;
}

// The operations as the table serves them: each hands its requests to the
// server and fails with the lost connection once the connection is gone.
HENUM X11BeginEnumWindows(X11Run& run, HWND hwnd) { return WhileConnected<HENUM>(run.display, BeginEnumWindows(run, hwnd), 0); }
HWND X11GetNextWindow(X11Run& run, HENUM henum) { return WhileConnected<HWND>(run.display, GetNextWindow(run, henum), 0); }
BOOL X11EndEnumWindows(X11Run& run, HENUM henum) { return WhileConnected<BOOL>(run.display, EndEnumWindows(run, henum), FALSE); }
LONG X11QueryWindowText(X11Run& run, HWND hwnd, LONG cchBufferMax, PCH pchBuffer) { return WhileConnected<LONG>(run.display, QueryWindowText(run, hwnd, cchBufferMax, pchBuffer), 0); }
HWND X11QueryWindow(X11Run& run, HWND hwnd, LONG cmd) { return WhileConnected<HWND>(run.display, QueryWindow(run, hwnd, cmd), 0); }
BOOL X11QueryWindowPos(X11Run& run, HWND hwnd, PSWP pswp) { return WhileConnected<BOOL>(run.display, QueryWindowPos(run, hwnd, pswp), FALSE); }
HWND X11WindowFromID(X11Run& run, HWND hwndParent, ULONG id) { return WhileConnected<HWND>(run.display, WindowFromID(run, hwndParent, id), 0); }
BOOL X11QueryWindowProcess(X11Run& run, HWND hwnd, PPID ppid, PTID ptid) { return WhileConnected<BOOL>(run.display, QueryWindowProcess(run, hwnd, ppid, ptid), FALSE); }
