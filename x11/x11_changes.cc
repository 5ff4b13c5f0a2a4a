// Changes on X11, each sent without waiting for an answer: the window
// manager carries out the requests of ICCCM and EWMH (state, activation,
// moves of managed windows), the server the rest. A change is judged by
// the facts asked ahead (the window exists); a refusal that comes later is
// written to the journal at the end of the run.
#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "error_record.h"
#include "pm_geometry.h"
#include "x11_run.h"
#include "x11_errors.h"
#include "x11_ops.h"

namespace {

constexpr std::uint32_t kStateRemove = 0;   // _NET_WM_STATE actions
constexpr std::uint32_t kStateAdd = 1;

// The existing window behind hwnd (not the desktop); null with the error recorded.
WindowFacts* Target(X11Run& run, HWND hwnd) {
  xcb_window_t w = XWindowOf(run, hwnd);
  if (w == 0 || w == run.display.root) {
    RecordInvalidWindow();
    return nullptr;
  }
  WindowFacts& f = Facts(run, w);
  return Exists(run, f) ? &f : nullptr;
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
void ChangeNetState(X11Run& run, WindowFacts& f, std::uint32_t action, xcb_atom_t first, xcb_atom_t second = 0) {
  SendToRoot(run.display, f.window, run.display.ewmh._NET_WM_STATE, action, first, second, kSourcePager);
}

// Raises the window above its siblings (the window manager raises the frame).
void Raise(X11Run& run, WindowFacts& f) {
  std::uint32_t above = XCB_STACK_MODE_ABOVE;
  xcb_configure_window(run.display.c, f.window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
  run.display.changed = true;
}

// Where a withdrawn window was: its outer corner on the root and its size,
// then what the frame added on each side (see Withdraw and Show).
constexpr std::uint32_t kPlaceItems = 8;

// The client's outer corner on the root (or in its parent) and its inner
// size; false when the window is gone.
bool ClientPlace(X11Run& run, WindowFacts& f, XPlace* place) {
  AskPlace(run, f);
  if (!Exists(run, f)) return false;
  xcb_get_geometry_reply_t* g = f.geometry.Get();
  place->width = g->width;
  place->height = g->height;
  if (!f.topLevel) {
    place->x = g->x;
    place->y = g->y;
    return true;
  }
  xcb_translate_coordinates_reply_t* where = f.where.Get();
  if (!where) {
    RecordXError(run.display, f.where.Error());
    return false;
  }
  place->x = where->dst_x - g->border_width;
  place->y = where->dst_y - g->border_width;
  return true;
}

// Asks for the client to have the outer corner and size of next, naming only
// what changes: moving and sizing go as a window manager reads them. A
// framed client's request allows for the frame by the window's gravity
// (ICCCM); a resize goes through _NET_MOVERESIZE_WINDOW where the manager
// has it, with the corner too, since sizing keeps the bottom-left corner.
// A move alone is a plain configure request: some managers drop a
// _NET_MOVERESIZE_WINDOW move that carries the size of a fixed-size window,
// others resize one that does not.
// *asked is the corner that a plain configure request names for next, and
// *plain whether the request was one.
bool RequestPlace(X11Run& run, WindowFacts& f, const XPlace& now, const XPlace& next, std::uint32_t gravity, Corner* asked,
                  bool* plain) {
  X11Display& d = run.display;
  bool moves = next.x != now.x || next.y != now.y, sizes = next.width != now.width || next.height != now.height;
  Margins frame;
  if (!FrameMarginsOf(run, f, &frame)) return false;
  bool managed = f.topLevel && d.wmRunning;
  asked->x = next.x;
  asked->y = next.y;
  if (managed) CornerToRequest(frame, gravity, next.x, next.y, &asked->x, &asked->y);
  *plain = true;
  if (!moves && !sizes) return true;
  if (managed && sizes && WmSupports(run.display, d.ewmh._NET_MOVERESIZE_WINDOW)) {
    *plain = false;
    // With the frame's extents known, the frame's corner (north-west
    // gravity); else the client's own corner (static gravity).
    std::vector<std::uint32_t> extents =
        PropertyValues(&AskAlongLevel(run, f, &WindowFacts::frameExtents, d.ewmh._NET_FRAME_EXTENTS, 4));
    std::uint32_t requestGravity = extents.size() == 4 ? kNorthWestGravity : kStaticGravity;
    std::int32_t x = 0, y = 0;
    CornerToRequest(frame, requestGravity, next.x, next.y, &x, &y);
    // Bits 8-11 say which of x, y, width, height are given; 12-13 who asks.
    std::uint32_t flags = requestGravity | (0xFu << 8) | (kSourcePager << 12);
    SendToRoot(run.display, f.window, d.ewmh._NET_MOVERESIZE_WINDOW, flags, (std::uint32_t)x, (std::uint32_t)y, (std::uint32_t)next.width,
               (std::uint32_t)next.height);
    return true;
  }
  std::uint16_t mask = 0;
  std::int32_t values[4];
  int n = 0;
  if (moves) {
    mask |= XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y;
    values[n++] = asked->x;
    values[n++] = asked->y;
  }
  if (sizes) {
    mask |= XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT;
    values[n++] = next.width;
    values[n++] = next.height;
  }
  xcb_configure_window(d.c, f.window, mask, values);
  d.changed = true;
  return true;
}

// How long a run waits for a window manager to carry out a move or a size,
// how often it looks, and how long a new place must hold to be the manager's
// last word (some move the frame and the client in separate steps).
constexpr std::chrono::milliseconds kPlaceWait{1500};
constexpr std::chrono::milliseconds kPlaceStep{10};
constexpr std::chrono::milliseconds kPlaceSettle{150};

bool SamePlace(const XPlace& a, const XPlace& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// The client's place asked afresh: the window manager changes it after a request.
bool FreshPlace(X11Run& run, WindowFacts& f, XPlace* place) {
  f.geometry.Drop();
  f.where.Drop();
  return ClientPlace(run, f, place);
}

// Waits, within kPlaceWait, until the client is at wanted, or has left from
// and held still for kPlaceSettle; *got is where it is then. False when the
// window is gone.
bool AwaitPlace(X11Run& run, WindowFacts& f, const XPlace& from, const XPlace& wanted, XPlace* got) {
  Flush(run.display);
  auto start = std::chrono::steady_clock::now();
  XPlace last = from;
  auto lastChange = start;
  for (;;) {
    if (!FreshPlace(run, f, got)) return false;
    if (SamePlace(*got, wanted)) return true;
    auto t = std::chrono::steady_clock::now();
    if (!SamePlace(*got, last)) {
      last = *got;
      lastChange = t;
    } else if (!SamePlace(*got, from) && t - lastChange >= kPlaceSettle) {
      return true;
    }
    if (t - start >= kPlaceWait) return true;
    std::this_thread::sleep_for(kPlaceStep);
  }
}

// Asks for the client to have the place next and reads back what the window
// manager made of it. Managers differ in how they read a request's corner
// (twm takes a static window's title bar off twice; fvwm and i3 put the
// client, not the frame, where a request says): one that put the window
// elsewhere is asked again, by a plain configure request shifted by what it
// was off. A size that the manager chose otherwise, by the client's hints,
// stands, with the bottom-left corner kept for it as PM keeps it. A window
// left elsewhere at the end fails with where it is.
bool PlaceClient(X11Run& run, WindowFacts& f, const XPlace& now, const XPlace& next, std::uint32_t gravity) {
  X11Display& d = run.display;
  Corner asked;
  bool plain = true;
  if (!RequestPlace(run, f, now, next, gravity, &asked, &plain)) return false;
  if (!f.topLevel || !d.wmRunning || SamePlace(now, next)) return true;
  XPlace before = now, got;
  for (int attempt = 0;; ++attempt) {
    if (!AwaitPlace(run, f, before, next, &got)) return false;
    XPlace wanted = next;
    wanted.y = next.y + next.height - got.height;
    if (got.x == next.x && got.y == wanted.y) return true;
    // A plain request that changed nothing will not change it a second time.
    if (attempt == 2 || (plain && SamePlace(got, before))) break;
    if (plain) {
      asked.x += next.x - got.x;
      asked.y += wanted.y - got.y;
    }
    plain = true;
    std::int32_t values[] = {asked.x, asked.y};
    xcb_configure_window(d.c, f.window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    d.changed = true;
    before = got;
  }
  RecordPmError(kErrX11NotPlaced, std::string(X11ErrorMessage(kErrX11NotPlaced)) + " (its corner is at " +
                                      std::to_string(got.x) + "," + std::to_string(got.y) + " of the screen, size " +
                                      std::to_string(got.width) + "x" + std::to_string(got.height) + ")");
  return false;
}

// ICCCM's withdrawal: unmap, and tell the window manager with a synthetic
// UnmapNotify; the window goes on our list so that a later run can show it,
// and keeps where it was (a manager places a window mapped again as a new one).
void Withdraw(X11Run& run, WindowFacts& f) {
  X11Display& d = run.display;
  if (f.topLevel) {
    XPlace place;
    Margins frame;
    if (ClientPlace(run, f, &place) && FrameMarginsOf(run, f, &frame)) {
      const std::uint32_t items[kPlaceItems] = {(std::uint32_t)place.x,  (std::uint32_t)place.y,     (std::uint32_t)place.width,
                                                (std::uint32_t)place.height, (std::uint32_t)frame.left, (std::uint32_t)frame.right,
                                                (std::uint32_t)frame.top,    (std::uint32_t)frame.bottom};
      xcb_change_property(d.c, XCB_PROP_MODE_REPLACE, f.window, d.atoms.hiddenPlace, XCB_ATOM_CARDINAL, 32, kPlaceItems, items);
    }
  }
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
  MarkOurs(run, d.atoms.hiddenList, f.window);
}

// Maps the window (de-iconifying an iconic client, as ICCCM says) and takes
// it off our withdrawn list. A window that we withdrew is put back where it
// was, with its size: a window manager places a window mapped again as a new
// one, so the place is asked for before the map and read back after it.
void Show(X11Run& run, WindowFacts& f) {
  X11Display& d = run.display;
  const std::vector<xcb_window_t>& hidden = HiddenByUs(run);
  bool ours = std::find(hidden.begin(), hidden.end(), f.window) != hidden.end();
  std::vector<std::uint32_t> v;
  if (ours) v = PropertyValues(&AskAlongLevel(run, f, &WindowFacts::hiddenPlace, d.atoms.hiddenPlace, kPlaceItems));
  bool known = v.size() == kPlaceItems && d.wmRunning && f.topLevel;
  XPlace was;
  std::uint32_t gravity = kNorthWestGravity;
  if (known) {
    was.x = (std::int32_t)v[0];
    was.y = (std::int32_t)v[1];
    was.width = (std::int32_t)v[2];
    was.height = (std::int32_t)v[3];
    Margins frame;
    frame.left = (std::int32_t)v[4];
    frame.right = (std::int32_t)v[5];
    frame.top = (std::int32_t)v[6];
    frame.bottom = (std::int32_t)v[7];
    SizeBounds bounds;
    SizeHintsOf(run, f, &bounds, &gravity);
    // The frame it had: the one it gets again comes only as the manager maps it.
    std::int32_t x = was.x, y = was.y;
    CornerToRequest(frame, gravity, was.x, was.y, &x, &y);
    std::int32_t values[] = {x, y, was.width, was.height};
    xcb_configure_window(d.c, f.window,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         values);
  }
  xcb_map_window(d.c, f.window);
  d.changed = true;
  if (!ours) return;
  UnmarkOurs(run, d.atoms.hiddenList, f.window);
  if (v.size() == kPlaceItems) xcb_delete_property(d.c, f.window, d.atoms.hiddenPlace);
  if (!known) return;  // without a manager the server kept the window where it was
  // Read back once the manager has framed it again.
  Flush(run.display);
  auto deadline = std::chrono::steady_clock::now() + kPlaceWait;
  for (;;) {
    f.attributes.Drop();
    xcb_get_window_attributes_reply_t* a = AttributesOf(run, f);
    if (!a) return;
    if (a->map_state == XCB_MAP_STATE_VIEWABLE || std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(kPlaceStep);
  }
  XPlace now;
  if (FreshPlace(run, f, &now)) PlaceClient(run, f, now, was, gravity);
}

// Brings an iconic client back: under an EWMH manager by activating it, as
// EWMH says (a manager that is only asked to map it may leave it marked
// hidden), else by mapping it (ICCCM). A window that we withdrew stays so.
void DeIconify(X11Run& run, WindowFacts& f) {
  X11Display& d = run.display;
  const std::vector<xcb_window_t>& hidden = HiddenByUs(run);
  if (std::find(hidden.begin(), hidden.end(), f.window) != hidden.end()) return;
  if (IsIconic(run, f) && d.ewmhWm && WmSupports(run.display, d.ewmh._NET_ACTIVE_WINDOW))
    SendToRoot(run.display, f.window, d.ewmh._NET_ACTIVE_WINDOW, kSourcePager, XCB_CURRENT_TIME, ActiveClient(run));
  else
    xcb_map_window(d.c, f.window);
  d.changed = true;
}

// The maximize error, naming what the manager lacks.
void RecordNoMaximize(X11Run& run) {
  if (run.display.ewmhWm)
    RecordPmError(kErrX11NoMaximize, "The window manager cannot maximize windows (_NET_SUPPORTED lacks _NET_WM_STATE_MAXIMIZED_VERT)");
  else
    RecordX11Error(kErrX11NoMaximize);
}

// Whether the window's _NET_WM_STATE is rid of the state within kPlaceWait:
// the manager carries a request out after the run sent it.
bool StateLeaves(X11Run& run, WindowFacts& f, xcb_atom_t state) {
  Flush(run.display);
  auto deadline = std::chrono::steady_clock::now() + kPlaceWait;
  for (;;) {
    PropertyAnswer answer;
    AskProperty(run.display, &answer, f.window, run.display.ewmh._NET_WM_STATE, 32);
    std::vector<std::uint32_t> atoms = PropertyValues(&answer);
    if (std::find(atoms.begin(), atoms.end(), state) == atoms.end()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPlaceStep);
  }
}

// Minimize, maximize or restore a top-level client; false with the error recorded.
bool ChangeState(X11Run& run, WindowFacts& f, ULONG fl) {
  X11Display& d = run.display;
  if (!f.topLevel) {
    RecordX11Error(kErrX11NotTopLevel);
    return false;
  }
  if ((fl & (SWP_MINIMIZE | SWP_MAXIMIZE)) && !d.wmRunning) {
    RecordX11Error(kErrX11NoWindowManager);
    return false;
  }
  if (fl & SWP_MINIMIZE) {
    // An EWMH manager that keeps icons says so by the minimize action, or
    // at least by showing icon names.
    if (d.ewmhWm && !WmSupports(run.display, d.ewmh._NET_WM_ACTION_MINIMIZE) && !WmSupports(run.display, d.ewmh._NET_WM_ICON_NAME)) {
      RecordX11Error(kErrX11NoMinimize);
      return false;
    }
    SendToRoot(run.display, f.window, d.atoms.wmChangeState, XCB_ICCCM_WM_STATE_ICONIC);
    return true;
  }
  bool maximizes = WmSupports(run.display, d.ewmh._NET_WM_STATE_MAXIMIZED_VERT);
  if (fl & SWP_MAXIMIZE) {
    if (!maximizes) {
      RecordNoMaximize(run);
      return false;
    }
    DeIconify(run, f);
    ChangeNetState(run, f, kStateAdd, d.ewmh._NET_WM_STATE_MAXIMIZED_VERT, d.ewmh._NET_WM_STATE_MAXIMIZED_HORZ);
    return true;
  }
  // Restore: both, whatever the state shows (a manager may maximize without
  // saying so in _NET_WM_STATE).
  DeIconify(run, f);
  if (!maximizes) return true;
  bool wasMaximized = IsMaximized(run, f);
  ChangeNetState(run, f, kStateRemove, d.ewmh._NET_WM_STATE_MAXIMIZED_VERT, d.ewmh._NET_WM_STATE_MAXIMIZED_HORZ);
  // Read back: a manager may keep the window maximized (awesome does).
  if (wasMaximized && !StateLeaves(run, f, d.ewmh._NET_WM_STATE_MAXIMIZED_VERT)) {
    RecordPmError(kErrX11NotRestored, X11ErrorMessage(kErrX11NotRestored));
    return false;
  }
  return true;
}

// Moves and sizes so that the visible window ends where PM's coordinates
// say: the size that the client's hints allow is settled first, so that the
// bottom-left corner is kept for the size it will have; a GTK window's
// invisible shadow is left out of its place and size.
bool MoveAndSize(X11Run& run, WindowFacts& f, ULONG fl, LONG x, LONG y, LONG cx, LONG cy) {
  X11Display& d = run.display;
  XPlace now;
  if (!ClientPlace(run, f, &now)) return false;
  std::int32_t parentHeight = d.screen->height_in_pixels;
  if (!f.topLevel && !ParentHeight(run, f, &parentHeight)) return false;
  Margins shadow = ShadowOf(run, f);
  SizeBounds bounds;
  std::uint32_t gravity = kNorthWestGravity;
  if (f.topLevel) SizeHintsOf(run, f, &bounds, &gravity);
  XPlace visible = now;
  visible.x += shadow.left;
  visible.y += shadow.top;
  visible.width -= shadow.left + shadow.right;
  visible.height -= shadow.top + shadow.bottom;
  if ((fl & SWP_SIZE) && cx > 0 && cy > 0 && cx < 0x10000 && cy < 0x10000) {
    std::int32_t width = cx + shadow.left + shadow.right, height = cy + shadow.top + shadow.bottom;
    BoundSize(bounds, &width, &height);
    cx = width - shadow.left - shadow.right;
    cy = height - shadow.top - shadow.bottom;
  }
  XPlace next;
  if (!PlanPlace(visible, parentHeight, fl, x, y, cx, cy, &next)) {
    RecordOutOfRange();
    return false;
  }
  next.x -= shadow.left;
  next.y -= shadow.top;
  next.width += shadow.left + shadow.right;
  next.height += shadow.top + shadow.bottom;
  return PlaceClient(run, f, now, next, gravity);
}

}  // namespace

static BOOL SetActiveWindow(X11Run& run, HWND hwndDesktop, HWND hwnd);

// Hide withdraws, show maps; minimize, maximize and restore ask the window
// manager; move and size keep to PM's coordinates (sizing keeps the bottom-left corner).
static BOOL SetWindowPos(X11Run& run, HWND hwnd, HWND hwndInsertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl) {
  WindowFacts* f = Target(run, hwnd);
  if (!f) return FALSE;
  bool ok = true;
  if (fl & SWP_HIDE) Withdraw(run, *f);
  if (fl & SWP_SHOW) Show(run, *f);
  if (fl & (SWP_MINIMIZE | SWP_MAXIMIZE | SWP_RESTORE)) ok = ChangeState(run, *f, fl);
  if (ok && (fl & (SWP_MOVE | SWP_SIZE))) ok = MoveAndSize(run, *f, fl, x, y, cx, cy);
  if (ok && (fl & SWP_ZORDER) && hwndInsertBehind == HWND_TOP) Raise(run, *f);
  if (ok && (fl & SWP_ACTIVATE)) ok = SetActiveWindow(run, HWND_DESKTOP, hwnd);
  ForgetPlace(*f);
  return ok ? TRUE : FALSE;
}

// Sets _NET_WM_NAME (UTF-8) and WM_NAME (STRING when plain ASCII, else UTF-8).
static BOOL SetWindowText(X11Run& run, HWND hwnd, PCSZ pszText) {
  WindowFacts* f = Target(run, hwnd);
  if (!f) return FALSE;
  X11Display& d = run.display;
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

namespace {

// Whether the window takes the input focus: WM_HINTS without input False,
// or WM_TAKE_FOCUS among its protocols (ICCCM 4.1.7).
bool TakesFocus(X11Run& run, WindowFacts& f) {
  X11Display& d = run.display;
  xcb_icccm_wm_hints_t hints;
  xcb_get_property_reply_t* reply = AskAlongLevel(run, f, &WindowFacts::hints, XCB_ATOM_WM_HINTS, XCB_ICCCM_NUM_WM_HINTS_ELEMENTS).Get();
  if (!reply || reply->type != XCB_ATOM_WM_HINTS || !xcb_icccm_get_wm_hints_from_reply(&hints, reply)) return true;
  if (!(hints.flags & XCB_ICCCM_WM_HINT_INPUT) || hints.input) return true;
  for (std::uint32_t atom : PropertyValues(&AskAlongLevel(run, f, &WindowFacts::protocols, d.ewmh.WM_PROTOCOLS, 32)))
    if (atom == d.atoms.wmTakeFocus) return true;
  return false;
}

}  // namespace

// _NET_ACTIVE_WINDOW, else raise the window and give it the focus; a client
// that takes no focus is refused, since no manager can give it one.
static BOOL SetActiveWindow(X11Run& run, HWND, HWND hwnd) {
  WindowFacts* f = Target(run, hwnd);
  if (!f) return FALSE;
  X11Display& d = run.display;
  if (f->topLevel && !TakesFocus(run, *f)) {
    RecordX11Error(kErrX11NoFocus);
    return FALSE;
  }
  if (f->topLevel && WmSupports(run.display, d.ewmh._NET_ACTIVE_WINDOW)) {
    SendToRoot(run.display, f->window, d.ewmh._NET_ACTIVE_WINDOW, kSourcePager, XCB_CURRENT_TIME, ActiveClient(run));
  } else {
    if (IsIconic(run, *f)) xcb_map_window(d.c, f->window);
    Raise(run, *f);
    // The focus can only go to a viewable window; an iconic one gets it once mapped.
    xcb_get_window_attributes_reply_t* a = AttributesOf(run, *f);
    if (a && a->map_state == XCB_MAP_STATE_VIEWABLE)
      xcb_set_input_focus(d.c, XCB_INPUT_FOCUS_POINTER_ROOT, f->window, XCB_CURRENT_TIME);
  }
  d.changed = true;
  return TRUE;
}

namespace {

// How long a run waits for the window manager to show that it keeps a window above.
constexpr std::chrono::milliseconds kKeptAboveWait{1500};
constexpr std::chrono::milliseconds kKeptAboveStep{50};

// What the run finds out of the window manager (its KeptAbove): whether it carries
// _NET_WM_STATE_ABOVE out (some list it and do nothing). Asked of the first
// window that a run makes system-modal.

// Whether the window's _NET_WM_STATE shows the state within the wait: the
// manager carries a request out after the run sent it.
bool StateArrives(X11Run& run, WindowFacts& f, xcb_atom_t state) {
  Flush(run.display);
  auto deadline = std::chrono::steady_clock::now() + kKeptAboveWait;
  for (;;) {
    PropertyAnswer answer;
    AskProperty(run.display, &answer, f.window, run.display.ewmh._NET_WM_STATE, 32);
    for (std::uint32_t a : PropertyValues(&answer))
      if (a == state) return true;
    if (!answer.Get() || std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kKeptAboveStep);
  }
}

}  // namespace

// Keeps the window above the others (_NET_WM_STATE_ABOVE; without EWMH it is
// raised once) and lists it on the root; window 0 takes the state off every
// listed window, also those that an earlier run listed. An EWMH manager
// that lacks the state, or does not set it when asked, cannot do it.
static BOOL SetSysModalWindow(X11Run& run, HWND, HWND hwnd) {
  X11Display& d = run.display;
  if (hwnd == NULLHANDLE) {
    // Unmarking takes the window off the run's list.
    while (!KeptAboveByUs(run).empty()) {
      xcb_window_t w = KeptAboveByUs(run).front();
      if (d.ewmhWm) SendToRoot(run.display, w, d.ewmh._NET_WM_STATE, kStateRemove, d.ewmh._NET_WM_STATE_ABOVE, 0, kSourcePager);
      UnmarkOurs(run, d.atoms.sysModalList, w);
    }
    return TRUE;
  }
  WindowFacts* f = Target(run, hwnd);
  if (!f) return FALSE;
  if (f->topLevel && d.ewmhWm) {
    if (!WmSupports(run.display, d.ewmh._NET_WM_STATE_ABOVE)) {
      RecordX11Error(kErrX11NoKeepAbove);
      return FALSE;
    }
    if (run.keptAbove.known && !run.keptAbove.keeps) {
      RecordPmError(kErrX11NoKeepAbove, "The window manager does not keep windows above the others (it sets no _NET_WM_STATE_ABOVE)");
      return FALSE;
    }
    bool had = HasNetState(run, *f, d.ewmh._NET_WM_STATE_ABOVE);
    ChangeNetState(run, *f, kStateAdd, d.ewmh._NET_WM_STATE_ABOVE);
    if (!run.keptAbove.known && !had) {
      run.keptAbove.known = true;
      run.keptAbove.keeps = StateArrives(run, *f, d.ewmh._NET_WM_STATE_ABOVE);
      if (!run.keptAbove.keeps) {
        RecordPmError(kErrX11NoKeepAbove, "The window manager does not keep windows above the others (it sets no _NET_WM_STATE_ABOVE)");
        return FALSE;
      }
    }
  } else {
    Raise(run, *f);
  }
  MarkOurs(run, d.atoms.sysModalList, f->window);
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
void Expose(X11Run& run, WindowFacts& f, std::int16_t x, std::int16_t y, std::uint16_t width, std::uint16_t height) {
  xcb_get_window_attributes_reply_t* a = AttributesOf(run, f);
  if (a && a->_class == XCB_WINDOW_CLASS_INPUT_ONLY) return;
  xcb_clear_area(run.display.c, 1, f.window, x, y, width, height);
}

// Exposes every descendant of the window, level by level.
void ExposeDescendants(X11Run& run, WindowFacts& f) {
  const std::vector<xcb_window_t>* children = ChildrenOf(run, f);
  if (!children) return;
  for (xcb_window_t child : *children) {
    WindowFacts& g = Facts(run, child);
    Expose(run, g, 0, 0, 0, 0);
    ExposeDescendants(run, g);
  }
}

}  // namespace

// Exposures for the rectangle (PM's, from the bottom left) or the whole
// window, and for all its descendants when asked.
static BOOL InvalidateRect(X11Run& run, HWND hwnd, const RECTL* prcl, BOOL fIncludeChildren) {
  WindowFacts* f = Target(run, hwnd);
  if (!f) return FALSE;
  if (prcl) {
    std::int32_t height = f->geometry.Get()->height;
    std::int32_t w = prcl->xRight - prcl->xLeft, h = prcl->yTop - prcl->yBottom;
    // An empty rectangle invalidates nothing (X would read 0 as "to the edge").
    if (w > 0 && h > 0) Expose(run, *f, (std::int16_t)prcl->xLeft, (std::int16_t)(height - prcl->yTop), (std::uint16_t)w, (std::uint16_t)h);
  } else {
    Expose(run, *f, 0, 0, 0, 0);
  }
  if (fIncludeChildren) ExposeDescendants(run, *f);
  run.display.changed = true;
  return TRUE;
}

// _NET_WM_STATE_DEMANDS_ATTENTION on or off, and ICCCM's urgency hint.
static BOOL FlashWindow(X11Run& run, HWND hwnd, BOOL fFlash) {
  WindowFacts* f = Target(run, hwnd);
  if (!f) return FALSE;
  X11Display& d = run.display;
  if (f->topLevel && WmSupports(run.display, d.ewmh._NET_WM_STATE_DEMANDS_ATTENTION))
    ChangeNetState(run, *f, fFlash ? kStateAdd : kStateRemove, d.ewmh._NET_WM_STATE_DEMANDS_ATTENTION);
  xcb_icccm_wm_hints_t hints;
  std::memset(&hints, 0, sizeof hints);
  xcb_get_property_reply_t* reply = AskAlongLevel(run, *f, &WindowFacts::hints, XCB_ATOM_WM_HINTS, XCB_ICCCM_NUM_WM_HINTS_ELEMENTS).Get();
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
static APIRET Beep(X11Run& run, ULONG, ULONG) {
  xcb_bell(run.display.c, 0);
  Flush(run.display);
  return NO_ERROR;
}

// The operations as the table serves them: each hands its requests to the
// server and fails with the lost connection once the connection is gone.
BOOL X11SetWindowPos(X11Run& run, HWND hwnd, HWND hwndInsertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl) { return WhileConnected<BOOL>(run.display, SetWindowPos(run, hwnd, hwndInsertBehind, x, y, cx, cy, fl), FALSE); }
BOOL X11SetWindowText(X11Run& run, HWND hwnd, PCSZ pszText) { return WhileConnected<BOOL>(run.display, SetWindowText(run, hwnd, pszText), FALSE); }
BOOL X11SetActiveWindow(X11Run& run, HWND hwndDesktop, HWND hwnd) { return WhileConnected<BOOL>(run.display, SetActiveWindow(run, hwndDesktop, hwnd), FALSE); }
BOOL X11SetSysModalWindow(X11Run& run, HWND hwndDesktop, HWND hwnd) { return WhileConnected<BOOL>(run.display, SetSysModalWindow(run, hwndDesktop, hwnd), FALSE); }
BOOL X11SetSysValue(X11Run& run, HWND hwndDesktop, LONG iSysValue, LONG lValue) { return WhileConnected<BOOL>(run.display, SetSysValue(hwndDesktop, iSysValue, lValue), FALSE); }
BOOL X11InvalidateRect(X11Run& run, HWND hwnd, const RECTL* prcl, BOOL fIncludeChildren) { return WhileConnected<BOOL>(run.display, InvalidateRect(run, hwnd, prcl, fIncludeChildren), FALSE); }
BOOL X11FlashWindow(X11Run& run, HWND hwnd, BOOL fFlash) { return WhileConnected<BOOL>(run.display, FlashWindow(run, hwnd, fFlash), FALSE); }
APIRET X11Beep(X11Run& run, ULONG frequency, ULONG duration) { return WhileConnected<APIRET>(run.display, Beep(run, frequency, duration), NO_ERROR); }
