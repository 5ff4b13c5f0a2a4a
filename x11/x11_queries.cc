// Enumeration and queries on X11: the desktop is the root window, its
// children the managed top-level clients, theirs their X children; every
// answer comes from the facts asked ahead (x11_desktop.h).
#include <cstring>
#include <vector>

#include "common/utf8_cut.h"
#include "error_record.h"
#include "pm_geometry.h"
#include "x11_desktop.h"
#include "x11_errors.h"
#include "x11_menus.h"
#include "window_enumerations.h"
#include "x11_ops.h"

namespace {

// The run's enumerations; the desktop's grows as the root's children are probed.
WindowEnumerations g_enums;

// The facts of the window behind hwnd; null, with the error recorded, for a handle that names none.
WindowFacts* WindowOf(HWND hwnd) {
  xcb_window_t w = XWindowOf(hwnd);
  if (w == 0) {
    RecordInvalidWindow();
    return nullptr;
  }
  return &Facts(w);
}

}  // namespace

xcb_window_t XWindowOf(HWND hwnd) {
  if (hwnd == HWND_DESKTOP) return Xd().root;
  // 0 and PM's other reserved handles name no X window.
  if (hwnd <= kLastReservedHandle) return 0;
  return hwnd;
}

HWND HandleOf(xcb_window_t window) { return window == Xd().root ? HWND_DESKTOP : window; }

// The children at this moment; a window that went away after an enumeration
// listed it has no children (not an error: it is gone by the time it is examined).
static HENUM BeginEnumWindows(HWND hwnd) {
  std::vector<xcb_window_t> windows;
  if (hwnd == HWND_DESKTOP) {
    windows = TopLevelClients();
  } else {
    WindowFacts* f = WindowOf(hwnd);
    if (!f) return 0;
    const std::vector<xcb_window_t>* children = ChildrenOf(*f);
    if (children) {
      windows = *children;
    } else if (f->level < 0) {
      RecordXError(f->tree.Error());
      return 0;
    }
  }
  // No child is the root, so each X window is its own handle.
  return g_enums.Begin(std::vector<HWND>(windows.begin(), windows.end()), hwnd == HWND_DESKTOP);
}

// The next child of the snapshot, 0 after the last; it is asked about now
// if it was not, with the windows after it (HandOut).
static HWND GetNextWindow(HENUM henum) {
  WindowEnumeration* e = g_enums.Find(henum);
  if (!e) return 0;
  if (e->growing && e->next >= e->windows.size()) {
    // The desktop's clients are found a batch at a time: the next batch now.
    if (TopLevelClients().size() <= e->windows.size()) MoreTopLevelClients();
    const std::vector<xcb_window_t>& top = TopLevelClients();
    if (top.size() > e->windows.size()) e->windows.insert(e->windows.end(), top.begin() + (long)e->windows.size(), top.end());
  }
  if (e->next >= e->windows.size()) return 0;
  xcb_window_t w = (xcb_window_t)e->windows[e->next++];
  HandOut(Facts(w));
  return HandleOf(w);
}

// Ends the enumeration; its handle is free for reuse.
static BOOL EndEnumWindows(HENUM henum) { return g_enums.End(henum); }

// The run's menus go with its enumerations, at the start and the end of a run.
void X11ForgetEnumerations() {
  g_enums.Clear();
  ForgetMenus();
}

// _NET_WM_NAME, else WM_NAME, as UTF-8, cut on a character boundary.
static LONG QueryWindowText(HWND hwnd, LONG cchBufferMax, PCH pchBuffer) {
  if (!pchBuffer || cchBufferMax <= 0) {
    RecordOutOfRange();
    return 0;
  }
  pchBuffer[0] = 0;
  WindowFacts* f = WindowOf(hwnd);
  if (!f) return 0;
  // The root has no title.
  if (f->window == Xd().root) return 0;
  std::string title;
  if (!TitleOf(*f, &title, (std::size_t)cchBufferMax - 1)) {
    NoteTextRead(*f, false);
    return 0;
  }
  std::size_t n = Utf8CutLength(title, (std::size_t)cchBufferMax - 1);
  std::memcpy(pchBuffer, title.data(), n);
  pchBuffer[n] = 0;
  NoteTextRead(*f, n > 0);
  return (LONG)n;
}

// Owner and frame owner: WM_TRANSIENT_FOR when it names a live window;
// parent: the desktop for a top-level client, else the X parent.
static HWND QueryWindow(HWND hwnd, LONG cmd) {
  WindowFacts* f = WindowOf(hwnd);
  if (!f) return 0;
  if (cmd != QW_OWNER && cmd != QW_FRAMEOWNER && cmd != QW_PARENT) {
    RecordX11Error(kErrX11NoRelation);
    return 0;
  }
  X11Display& d = Xd();
  if (f->window == d.root) return 0;
  if (!Exists(*f)) return 0;
  if (cmd == QW_PARENT) {
    if (f->topLevel) return HWND_DESKTOP;
    if (f->level > 0) return HandleOf(f->parent);
    xcb_query_tree_reply_t* tree = f->tree.Get();
    if (!tree) {
      RecordXError(f->tree.Error());
      return 0;
    }
    return HandleOf(tree->parent);
  }
  if (!f->transient.Asked()) AskProperty(&f->transient, f->window, XCB_ATOM_WM_TRANSIENT_FOR, 1);
  std::vector<std::uint32_t> owner = PropertyValues(&f->transient);
  if (owner.empty() || owner[0] <= kLastReservedHandle || owner[0] == d.root || owner[0] == f->window) return 0;
  // A dead owner is no owner: an answer, not an error.
  WindowFacts& o = Facts(owner[0]);
  if (!o.geometry.Asked()) o.geometry.Ask(xcb_get_geometry(d.c, o.window).sequence);
  return o.geometry.Get() ? owner[0] : 0;
}

// The window's outer corner and inner size in PM's coordinates (y up from the
// parent's bottom), minimized, maximized, hidden and deactivated as the
// window manager's properties say.
static BOOL QueryWindowPos(HWND hwnd, PSWP pswp) {
  WindowFacts* f = WindowOf(hwnd);
  if (!f || !pswp) {
    if (!pswp) RecordOutOfRange();
    return FALSE;
  }
  X11Display& d = Xd();
  std::memset(pswp, 0, sizeof *pswp);
  pswp->hwnd = hwnd;
  std::int32_t screenHeight = d.screen->height_in_pixels;
  if (f->window == d.root) {
    pswp->cx = d.screen->width_in_pixels;
    pswp->cy = screenHeight;
    return TRUE;
  }
  AskPlace(*f);
  if (!Exists(*f)) return FALSE;
  xcb_get_geometry_reply_t* g = f->geometry.Get();
  XPlace place;
  place.width = g->width;
  place.height = g->height;
  std::int32_t parentHeight = screenHeight;
  if (f->topLevel) {
    xcb_translate_coordinates_reply_t* where = f->where.Get();
    if (!where) {
      RecordXError(f->where.Error());
      return FALSE;
    }
    place.x = where->dst_x - g->border_width;
    place.y = where->dst_y - g->border_width;
  } else {
    place.x = g->x;
    place.y = g->y;
    if (!ParentHeight(*f, &parentHeight)) return FALSE;
  }
  if (f->topLevel) {
    // A GTK window's invisible shadow is no part of the window the user sees.
    Margins shadow = ShadowOf(*f);
    place.x += shadow.left;
    place.y += shadow.top;
    place.width -= shadow.left + shadow.right;
    place.height -= shadow.top + shadow.bottom;
  }
  ULONG fl = 0;
  bool iconic = IsIconic(*f);
  if (iconic) fl |= SWP_MINIMIZE;
  if (IsMaximized(*f)) fl |= SWP_MAXIMIZE;
  if (f->window != ActiveClient()) fl |= SWP_DEACTIVATE;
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
static HWND WindowFromID(HWND hwndParent, ULONG id) {
  WindowFacts* f = WindowOf(hwndParent);
  if (!f) return 0;
  if (id == FID_MENU) return Exists(*f) ? MenuBarOf(*f) : 0;
  if (id == FID_SYSMENU) return SystemMenuOf(*f);
  RecordX11Error(kErrX11NoWindowIds);
  return 0;
}

// _NET_WM_PID, else the X-Resource extension's idea of the client's process,
// else 0; the thread is always 0.
static BOOL QueryWindowProcess(HWND hwnd, PPID ppid, PTID ptid) {
  PID pid = 0;
  // A menu belongs to the program that exports it.
  if (!MenuProcess(hwnd, &pid)) {
    WindowFacts* f = WindowOf(hwnd);
    if (!f || !Exists(*f)) return FALSE;
    pid = ProcessOf(*f);
  }
  if (ppid) *ppid = pid;
  if (ptid) *ptid = 0;
  return TRUE;
}

// The operations as the table serves them: each hands its requests to the
// server and fails with the lost connection once the connection is gone.
HENUM X11BeginEnumWindows(HWND hwnd) { return WhileConnected<HENUM>(BeginEnumWindows(hwnd), 0); }
HWND X11GetNextWindow(HENUM henum) { return WhileConnected<HWND>(GetNextWindow(henum), 0); }
BOOL X11EndEnumWindows(HENUM henum) { return WhileConnected<BOOL>(EndEnumWindows(henum), FALSE); }
LONG X11QueryWindowText(HWND hwnd, LONG cchBufferMax, PCH pchBuffer) { return WhileConnected<LONG>(QueryWindowText(hwnd, cchBufferMax, pchBuffer), 0); }
HWND X11QueryWindow(HWND hwnd, LONG cmd) { return WhileConnected<HWND>(QueryWindow(hwnd, cmd), 0); }
BOOL X11QueryWindowPos(HWND hwnd, PSWP pswp) { return WhileConnected<BOOL>(QueryWindowPos(hwnd, pswp), FALSE); }
HWND X11WindowFromID(HWND hwndParent, ULONG id) { return WhileConnected<HWND>(WindowFromID(hwndParent, id), 0); }
BOOL X11QueryWindowProcess(HWND hwnd, PPID ppid, PTID ptid) { return WhileConnected<BOOL>(QueryWindowProcess(hwnd, ppid, ptid), FALSE); }
