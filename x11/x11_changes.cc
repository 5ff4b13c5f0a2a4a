// Changes on X11, each sent without waiting for an answer: the window
// manager carries out the requests of ICCCM and EWMH (state, activation,
// moves of managed windows), the server the rest. A change is judged by
// the facts asked ahead (the window exists); a refusal that comes later is
// written to the journal at the end of the run.
#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "error_record.h"
#include "pm_geometry.h"
#include "x11_desktop.h"
#include "x11_errors.h"
#include "x11_ops.h"

namespace {

constexpr std::uint32_t kStateRemove = 0;   // _NET_WM_STATE actions
constexpr std::uint32_t kStateAdd = 1;
constexpr std::uint32_t kNorthWestGravity = 1;
constexpr std::uint32_t kStaticGravity = 10;

// The existing window behind hwnd (not the desktop); null with the error recorded.
WindowFacts* Target(HWND hwnd) {
  xcb_window_t w = XWindowOf(hwnd);
  if (w == 0 || w == Xd().root) {
    RecordInvalidWindow();
    return nullptr;
  }
  WindowFacts& f = Facts(w);
  return Exists(f) ? &f : nullptr;
}

// Asks again, the next time, for the facts that a change makes stale.
void ForgetPlace(WindowFacts& f) {
  f.geometry.Drop();
  f.where.Drop();
  f.frameGeometry.Drop();
  f.attributes.Drop();
  f.wmState.Drop();
  f.netState.Drop();
}

// Asks the EWMH window manager to add or remove one or two states.
void ChangeNetState(WindowFacts& f, std::uint32_t action, xcb_atom_t first, xcb_atom_t second = 0) {
  SendToRoot(f.window, Xd().ewmh._NET_WM_STATE, action, first, second, kSourcePager);
}

// Raises the window above its siblings (the window manager raises the frame).
void Raise(WindowFacts& f) {
  std::uint32_t above = XCB_STACK_MODE_ABOVE;
  xcb_configure_window(Xd().c, f.window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
  Xd().changed = true;
}

// ICCCM's withdrawal: unmap, and tell the window manager with a synthetic
// UnmapNotify; the window goes on our list so that a later run can show it.
void Withdraw(WindowFacts& f) {
  X11Display& d = Xd();
  xcb_unmap_window(d.c, f.window);
  d.changed = true;
  if (!f.topLevel) return;
  xcb_unmap_notify_event_t event;
  std::memset(&event, 0, sizeof event);
  event.response_type = XCB_UNMAP_NOTIFY;
  event.event = d.root;
  event.window = f.window;
  xcb_send_event(d.c, 0, d.root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 (const char*)&event);
  MarkOurs(d.atoms.hiddenList, f.window);
}

// Maps the window (de-iconifying an iconic client, as ICCCM says) and takes it off our withdrawn list.
void Show(WindowFacts& f) {
  X11Display& d = Xd();
  xcb_map_window(d.c, f.window);
  d.changed = true;
  const std::vector<xcb_window_t>& hidden = HiddenByUs();
  if (std::find(hidden.begin(), hidden.end(), f.window) != hidden.end()) UnmarkOurs(d.atoms.hiddenList, f.window);
}

// Minimize, maximize or restore a top-level client; false with the error recorded.
bool ChangeState(WindowFacts& f, ULONG fl) {
  X11Display& d = Xd();
  if (!f.topLevel) {
    RecordX11Error(kErrX11NotTopLevel);
    return false;
  }
  bool iconic = IsIconic(f), maximized = IsMaximized(f);
  if (fl & SWP_MINIMIZE) {
    if (!d.wmRunning) {
      RecordX11Error(kErrX11NoWindowManager);
      return false;
    }
    SendToRoot(f.window, d.atoms.wmChangeState, XCB_ICCCM_WM_STATE_ICONIC);
    return true;
  }
  if (fl & SWP_MAXIMIZE) {
    if (!d.wmRunning) {
      RecordX11Error(kErrX11NoWindowManager);
      return false;
    }
    if (!WmSupports(d.ewmh._NET_WM_STATE_MAXIMIZED_VERT)) {
      RecordX11Error(kErrX11NoMaximize);
      return false;
    }
    if (iconic) xcb_map_window(d.c, f.window);
    ChangeNetState(f, kStateAdd, d.ewmh._NET_WM_STATE_MAXIMIZED_VERT, d.ewmh._NET_WM_STATE_MAXIMIZED_HORZ);
    return true;
  }
  // Restore: de-iconify, and un-maximize.
  if (iconic) xcb_map_window(d.c, f.window);
  if (maximized) {
    if (!WmSupports(d.ewmh._NET_WM_STATE_MAXIMIZED_VERT)) {
      RecordX11Error(kErrX11NoMaximize);
      return false;
    }
    ChangeNetState(f, kStateRemove, d.ewmh._NET_WM_STATE_MAXIMIZED_VERT, d.ewmh._NET_WM_STATE_MAXIMIZED_HORZ);
  }
  d.changed = true;
  return true;
}

// Moves and sizes so that the window itself ends where PM's coordinates say:
// a managed client through _NET_MOVERESIZE_WINDOW with static gravity (the
// client's own corner), else a ConfigureWindow that allows for the frame.
bool MoveAndSize(WindowFacts& f, ULONG fl, LONG x, LONG y, LONG cx, LONG cy) {
  X11Display& d = Xd();
  AskPlace(f);
  if (!Exists(f)) return false;
  xcb_get_geometry_reply_t* g = f.geometry.Get();
  XPlace now;
  now.width = g->width;
  now.height = g->height;
  std::int32_t parentHeight = d.screen->height_in_pixels;
  std::int32_t frameDx = 0, frameDy = 0;
  if (f.topLevel) {
    xcb_translate_coordinates_reply_t* where = f.where.Get();
    if (!where) {
      RecordXError(f.where.Error());
      return false;
    }
    now.x = where->dst_x - g->border_width;
    now.y = where->dst_y - g->border_width;
    if (xcb_get_geometry_reply_t* frame = f.frameGeometry.Get()) {
      // From the inside of the frame's border: where the window manager puts
      // the corner that a request names.
      frameDx = now.x - (frame->x + frame->border_width);
      frameDy = now.y - (frame->y + frame->border_width);
    }
  } else {
    now.x = g->x;
    now.y = g->y;
    if (!ParentHeight(f, &parentHeight)) return false;
  }
  XPlace next;
  if (!PlanPlace(now, parentHeight, fl, x, y, cx, cy, &next)) {
    RecordOutOfRange();
    return false;
  }
  if (f.topLevel && WmSupports(d.ewmh._NET_MOVERESIZE_WINDOW)) {
    // The frame's corner goes where the request says (north-west gravity):
    // ask for the client's corner less the frame's left and top parts.
    std::vector<std::uint32_t> extents =
        PropertyValues(&AskAlongLevel(f, &WindowFacts::frameExtents, d.ewmh._NET_FRAME_EXTENTS, 4));
    std::uint32_t gravity = kNorthWestGravity;
    std::int32_t left = 0, top = 0;
    if (extents.size() == 4) {
      left = (std::int32_t)extents[0];
      top = (std::int32_t)extents[2];
    } else {
      // No extents: the client's own corner (static gravity).
      gravity = kStaticGravity;
      left = -g->border_width;
      top = -g->border_width;
    }
    // Bits 8-11 say which of x, y, width, height are given; 12-13 who asks.
    std::uint32_t flags = gravity | (0xFu << 8) | (kSourcePager << 12);
    SendToRoot(f.window, d.ewmh._NET_MOVERESIZE_WINDOW, flags, (std::uint32_t)(next.x - left), (std::uint32_t)(next.y - top),
               (std::uint32_t)next.width, (std::uint32_t)next.height);
  } else {
    // Without EWMH the window manager places the frame's corner where the
    // request says (north-west gravity): ask for the corner less the frame's part.
    std::int32_t values[] = {next.x - frameDx, next.y - frameDy, next.width, next.height};
    xcb_configure_window(d.c, f.window,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    d.changed = true;
  }
  return true;
}

}  // namespace

static BOOL SetActiveWindow(HWND hwndDesktop, HWND hwnd);

// Hide withdraws, show maps; minimize, maximize and restore ask the window
// manager; move and size keep to PM's coordinates (sizing keeps the bottom-left corner).
static BOOL SetWindowPos(HWND hwnd, HWND hwndInsertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl) {
  WindowFacts* f = Target(hwnd);
  if (!f) return FALSE;
  bool ok = true;
  if (fl & SWP_HIDE) Withdraw(*f);
  if (fl & SWP_SHOW) Show(*f);
  if (fl & (SWP_MINIMIZE | SWP_MAXIMIZE | SWP_RESTORE)) ok = ChangeState(*f, fl);
  if (ok && (fl & (SWP_MOVE | SWP_SIZE))) ok = MoveAndSize(*f, fl, x, y, cx, cy);
  if (ok && (fl & SWP_ZORDER) && hwndInsertBehind == HWND_TOP) Raise(*f);
  if (ok && (fl & SWP_ACTIVATE)) ok = SetActiveWindow(HWND_DESKTOP, hwnd);
  ForgetPlace(*f);
  return ok ? TRUE : FALSE;
}

// Sets _NET_WM_NAME (UTF-8) and WM_NAME (STRING when plain ASCII, else UTF-8).
static BOOL SetWindowText(HWND hwnd, PCSZ pszText) {
  WindowFacts* f = Target(hwnd);
  if (!f) return FALSE;
  X11Display& d = Xd();
  const char* text = pszText ? pszText : "";
  std::uint32_t n = (std::uint32_t)std::strlen(text);
  bool ascii = std::all_of(text, text + n, [](char c) { return (unsigned char)c < 0x80; });
  xcb_change_property(d.c, XCB_PROP_MODE_REPLACE, f->window, d.ewmh._NET_WM_NAME, d.ewmh.UTF8_STRING, 8, n, text);
  xcb_change_property(d.c, XCB_PROP_MODE_REPLACE, f->window, XCB_ATOM_WM_NAME, ascii ? (xcb_atom_t)XCB_ATOM_STRING : d.ewmh.UTF8_STRING,
                      8, n, text);
  d.changed = true;
  f->text = text;
  f->textKnown = true;
  return TRUE;
}

// _NET_ACTIVE_WINDOW, else raise the window and give it the focus.
static BOOL SetActiveWindow(HWND, HWND hwnd) {
  WindowFacts* f = Target(hwnd);
  if (!f) return FALSE;
  X11Display& d = Xd();
  if (f->topLevel && WmSupports(d.ewmh._NET_ACTIVE_WINDOW)) {
    SendToRoot(f->window, d.ewmh._NET_ACTIVE_WINDOW, kSourcePager, XCB_CURRENT_TIME, ActiveClient());
  } else {
    if (IsIconic(*f)) xcb_map_window(d.c, f->window);
    Raise(*f);
    // The focus can only go to a viewable window; an iconic one gets it once mapped.
    xcb_get_window_attributes_reply_t* a = AttributesOf(*f);
    if (a && a->map_state == XCB_MAP_STATE_VIEWABLE)
      xcb_set_input_focus(d.c, XCB_INPUT_FOCUS_POINTER_ROOT, f->window, XCB_CURRENT_TIME);
  }
  d.changed = true;
  return TRUE;
}

// Keeps the window above the others (_NET_WM_STATE_ABOVE; without EWMH it is
// raised once) and lists it on the root; window 0 takes the state off every
// listed window, also those that an earlier run listed.
static BOOL SetSysModalWindow(HWND, HWND hwnd) {
  X11Display& d = Xd();
  if (hwnd == NULLHANDLE) {
    // Unmarking takes the window off the run's list.
    while (!KeptAboveByUs().empty()) {
      xcb_window_t w = KeptAboveByUs().front();
      if (d.ewmhWm) SendToRoot(w, d.ewmh._NET_WM_STATE, kStateRemove, d.ewmh._NET_WM_STATE_ABOVE, 0, kSourcePager);
      UnmarkOurs(d.atoms.sysModalList, w);
    }
    return TRUE;
  }
  WindowFacts* f = Target(hwnd);
  if (!f) return FALSE;
  if (f->topLevel && WmSupports(d.ewmh._NET_WM_STATE_ABOVE)) ChangeNetState(*f, kStateAdd, d.ewmh._NET_WM_STATE_ABOVE);
  else Raise(*f);
  MarkOurs(d.atoms.sysModalList, f->window);
  return TRUE;
}

// X11 has no PM system values.
static BOOL SetSysValue(HWND, LONG, LONG) {
  RecordX11Error(kErrX11NoSysValues);
  return FALSE;
}

namespace {

// Clears the window's area with exposures, so that its owner repaints it; an
// input-only window has nothing to paint.
void Expose(WindowFacts& f, std::int16_t x, std::int16_t y, std::uint16_t width, std::uint16_t height) {
  xcb_get_window_attributes_reply_t* a = AttributesOf(f);
  if (a && a->_class == XCB_WINDOW_CLASS_INPUT_ONLY) return;
  xcb_clear_area(Xd().c, 1, f.window, x, y, width, height);
}

// Exposes every descendant of the window, level by level.
void ExposeDescendants(WindowFacts& f) {
  const std::vector<xcb_window_t>* children = ChildrenOf(f);
  if (!children) return;
  for (xcb_window_t child : *children) {
    WindowFacts& g = Facts(child);
    Expose(g, 0, 0, 0, 0);
    ExposeDescendants(g);
  }
}

}  // namespace

// Exposures for the rectangle (PM's, from the bottom left) or the whole
// window, and for all its descendants when asked.
static BOOL InvalidateRect(HWND hwnd, const RECTL* prcl, BOOL fIncludeChildren) {
  WindowFacts* f = Target(hwnd);
  if (!f) return FALSE;
  if (prcl) {
    std::int32_t height = f->geometry.Get()->height;
    std::int32_t w = prcl->xRight - prcl->xLeft, h = prcl->yTop - prcl->yBottom;
    // An empty rectangle invalidates nothing (X would read 0 as "to the edge").
    if (w > 0 && h > 0) Expose(*f, (std::int16_t)prcl->xLeft, (std::int16_t)(height - prcl->yTop), (std::uint16_t)w, (std::uint16_t)h);
  } else {
    Expose(*f, 0, 0, 0, 0);
  }
  if (fIncludeChildren) ExposeDescendants(*f);
  Xd().changed = true;
  return TRUE;
}

// _NET_WM_STATE_DEMANDS_ATTENTION on or off, and ICCCM's urgency hint.
static BOOL FlashWindow(HWND hwnd, BOOL fFlash) {
  WindowFacts* f = Target(hwnd);
  if (!f) return FALSE;
  X11Display& d = Xd();
  if (f->topLevel && WmSupports(d.ewmh._NET_WM_STATE_DEMANDS_ATTENTION))
    ChangeNetState(*f, fFlash ? kStateAdd : kStateRemove, d.ewmh._NET_WM_STATE_DEMANDS_ATTENTION);
  xcb_icccm_wm_hints_t hints;
  std::memset(&hints, 0, sizeof hints);
  xcb_get_property_reply_t* reply = AskAlongLevel(*f, &WindowFacts::hints, XCB_ATOM_WM_HINTS, XCB_ICCCM_NUM_WM_HINTS_ELEMENTS).Get();
  bool had = reply && reply->type == XCB_ATOM_WM_HINTS && xcb_icccm_get_wm_hints_from_reply(&hints, reply);
  if (fFlash) hints.flags |= XCB_ICCCM_WM_HINT_X_URGENCY;
  else hints.flags &= ~(std::int32_t)XCB_ICCCM_WM_HINT_X_URGENCY;
  if (had || fFlash) xcb_icccm_set_wm_hints(d.c, f->window, &hints);
  // The next FLASH of this window in this run starts from what we wrote.
  f->hints.Drop();
  d.changed = true;
  return TRUE;
}

// The X bell; its pitch and length are the user's keyboard settings.
static APIRET Beep(ULONG, ULONG) {
  xcb_bell(Xd().c, 0);
  Flush();
  return NO_ERROR;
}

// The operations as the table serves them: each hands its requests to the
// server and fails with the lost connection once the connection is gone.
BOOL X11SetWindowPos(HWND hwnd, HWND hwndInsertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl) { return WhileConnected<BOOL>(SetWindowPos(hwnd, hwndInsertBehind, x, y, cx, cy, fl), FALSE); }
BOOL X11SetWindowText(HWND hwnd, PCSZ pszText) { return WhileConnected<BOOL>(SetWindowText(hwnd, pszText), FALSE); }
BOOL X11SetActiveWindow(HWND hwndDesktop, HWND hwnd) { return WhileConnected<BOOL>(SetActiveWindow(hwndDesktop, hwnd), FALSE); }
BOOL X11SetSysModalWindow(HWND hwndDesktop, HWND hwnd) { return WhileConnected<BOOL>(SetSysModalWindow(hwndDesktop, hwnd), FALSE); }
BOOL X11SetSysValue(HWND hwndDesktop, LONG iSysValue, LONG lValue) { return WhileConnected<BOOL>(SetSysValue(hwndDesktop, iSysValue, lValue), FALSE); }
BOOL X11InvalidateRect(HWND hwnd, const RECTL* prcl, BOOL fIncludeChildren) { return WhileConnected<BOOL>(InvalidateRect(hwnd, prcl, fIncludeChildren), FALSE); }
BOOL X11FlashWindow(HWND hwnd, BOOL fFlash) { return WhileConnected<BOOL>(FlashWindow(hwnd, fFlash), FALSE); }
APIRET X11Beep(ULONG frequency, ULONG duration) { return WhileConnected<APIRET>(Beep(frequency, duration), NO_ERROR); }
