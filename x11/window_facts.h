// What one run knows of the windows of the display: the facts of each
// window met, asked for ahead and read on first use, and their places in the
// enumerations' levels: level by level below the top-level clients, with
// every answer the window table, the selection and the dump will ask for
// sent ahead in batches: each batch the next windows of one level in the
// enumeration's order, no more than the window table can still keep, so
// that windows beyond the table are never asked about.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <xcb/res.h>

#include "pm_geometry.h"
#include "x11_connection.h"

struct X11Run;

// How deep below a root child the client window is looked for (ICCCM's search).
constexpr int kClientSearchDepth = 4;

// The facts of one window, asked for ahead and read on first use.
struct WindowFacts {
  xcb_window_t window = 0;
  xcb_window_t parent = 0;  // the X parent; the root for a top-level client
  xcb_window_t frame = 0;   // a top-level client's ancestor below the root (itself when not reparented)
  int level = -1;           // 0: a top-level client; n: n levels below one; -1: not met in an enumeration
  std::size_t index = 0;    // its place in its level's list (when level >= 0)
  int batch = -1;           // the batch it was asked about in (see AskAhead); -1: none yet
  bool topLevel = false;
  bool handedOut = false;   // an enumeration handed it out
  bool textNoted = false;   // its text was read after that (see NoteTextRead)
  bool onHiddenList = false;  // our withdrawn list on the root names it (its mark not yet read)

  PropertyAnswer netName, name, transient, wmState, netState, hints, protocols, pid, frameExtents;
  // What moving and sizing read: WM_NORMAL_HINTS, _GTK_FRAME_EXTENTS, our _TEMBRIAL_PLACE.
  PropertyAnswer sizeHints, gtkExtents, hiddenPlace;
  // Our marks on the window itself (see MarkOurs): a window on one of our
  // root lists is ours only while it carries the list's mark, so that a new
  // window that got a gone window's id is not taken for it.
  PropertyAnswer hiddenMark, keptMark;
  Answer<xcb_get_geometry_reply_t> geometry, frameGeometry;
  Answer<xcb_translate_coordinates_reply_t> where;
  Answer<xcb_query_tree_reply_t> tree;
  Answer<xcb_get_window_attributes_reply_t> attributes;
  Answer<xcb_res_query_client_ids_reply_t> clientPid;  // X-Resource's process of the window's client

  bool childrenKnown = false;
  std::vector<xcb_window_t> children;  // topmost first
  bool textKnown = false;
  bool textWhole = true;  // text is the whole title (or as much as a run reads), not its first part
  bool textNet = false;   // text comes from _NET_WM_NAME (else WM_NAME)
  std::string text;
  bool closeSent = false;  // one close request per window and run
};

// The facts of a run's windows and the levels and batches they were met in.
struct WindowFactsCache {
  std::unordered_map<xcb_window_t, std::unique_ptr<WindowFacts>> windows;
  std::vector<std::vector<xcb_window_t>> levels;   // levels[0]: the top-level clients
  std::vector<std::vector<xcb_window_t>> batches;  // the windows asked about together, batch by batch
  // Windows handed out by an enumeration whose text was read: with a text, without one.
  std::size_t titled = 0, untitled = 0;
  std::vector<xcb_window_t> alone;  // AskedWith's answer for a window on no level
};

// The children of a query-tree answer, topmost first (X lists them bottom first).
std::vector<xcb_window_t> TopmostFirst(xcb_query_tree_reply_t* reply);
// How many windows of a level one batch asks about: what the window table
// can still keep, the one that finds it full, and as many as were met
// without a text.
std::size_t BatchSize(X11Run& run);
// Asks about the window and the windows after it on its level that no batch
// has asked about, up to the batch size: the windows that an enumeration
// hands out next, in its order.
void AskAhead(X11Run& run, WindowFacts& facts);
// Puts each window of a level that lost some of its windows at its new place.
void Reindex(X11Run& run, int level);
// The facts of window, made when new; a window first met in an enumeration
// (level >= 0) gets its place on that level, below parent, with its frame.
WindowFacts& Learn(X11Run& run, xcb_window_t window, xcb_window_t parent, int level, bool topLevel, xcb_window_t frame);
// Whether an answered property (a mark, WM_STATE) is there; a gone window has none.
bool HasMark(PropertyAnswer& mark);

// The facts of window, learning it (and asking about it) if it is new.
WindowFacts& Facts(X11Run& run, xcb_window_t window);
// The children of window, topmost first; null when the window is gone (the
// invalid-window error is then recorded unless the window had been handed
// out by an enumeration, see BeginEnumWindows).
const std::vector<xcb_window_t>* ChildrenOf(X11Run& run, WindowFacts& facts);
// Hands the window out of an enumeration: the window and the windows after
// it on its level are asked about in one batch, if they were not.
void HandOut(X11Run& run, WindowFacts& facts);
// Notes that a window handed out by an enumeration had a text (titled) or
// none when it was first read: the window table keeps each titled window
// until it is full, and so the titled windows met tell how many more windows
// a run can reach.
void NoteTextRead(X11Run& run, WindowFacts& facts, bool titled);
// The windows asked about together with the window (its batch, which it
// joins now if it is on a level and has none), for the questions asked
// along them at once; the window alone when it is on no level.
const std::vector<xcb_window_t>& AskedWith(X11Run& run, WindowFacts& facts);
// Asks again for the window's place (geometry, position on the root, frame)
// where a change made the answers stale; nothing when they are asked.
void AskPlace(X11Run& run, WindowFacts& facts);
// Whether the window exists, by its geometry answer; records the error when not.
bool Exists(X11Run& run, WindowFacts& facts);
// The height of the parent that PM's coordinates of a window that is not
// top-level count from: the screen's for a child of the root; the parent of
// a window met in no enumeration is asked of the server. False, with the
// error recorded, when the parent is gone.
bool ParentHeight(X11Run& run, WindowFacts& facts, std::int32_t* height);
// The window's title as UTF-8 (empty for none), at least its first wanted
// bytes, never ending inside a character that the reading cut; false when
// the window is gone.
bool TitleOf(X11Run& run, WindowFacts& facts, std::string* title, std::size_t wanted);
// The window's attributes (map state, class), asked for on first need.
xcb_get_window_attributes_reply_t* AttributesOf(X11Run& run, WindowFacts& facts);
// Whether the client is iconic (WM_STATE Iconic or _NET_WM_STATE_HIDDEN).
bool IsIconic(X11Run& run, WindowFacts& facts);
// Whether the client is maximized both ways.
bool IsMaximized(X11Run& run, WindowFacts& facts);
// Whether window is in the window manager's _NET_WM_STATE list of the client.
bool HasNetState(X11Run& run, WindowFacts& facts, xcb_atom_t state);
// What the window manager's frame adds on each side of a top-level client:
// _NET_FRAME_EXTENTS where the manager sets them, else measured against the
// frame window (the client's ancestor below the root); all 0 for a window
// that is not framed. False when the window is gone.
bool FrameMarginsOf(X11Run& run, WindowFacts& facts, Margins* margins);
// The invisible shadow that a GTK window with client-side decorations draws
// around its visible part (_GTK_FRAME_EXTENTS); all 0 for other windows.
Margins ShadowOf(X11Run& run, WindowFacts& facts);
// The client's size bounds and win_gravity from its WM_NORMAL_HINTS (none
// and north-west when it has none).
void SizeHintsOf(X11Run& run, WindowFacts& facts, SizeBounds* bounds, std::uint32_t* gravity);
// Asks one question of the window and of every other window of its batch
// (AskedWith) that has not been asked it: an action usually goes to many windows, and so
// the first FLASH or CLOSE asks them all at once, not one per call. Returns
// the window's answer.
PropertyAnswer& AskAlongLevel(X11Run& run, WindowFacts& facts, PropertyAnswer WindowFacts::*answer, xcb_atom_t property,
                              std::uint32_t longs);
// The process that owns the window: _NET_WM_PID, else the X-Resource
// extension's process of its client, else 0. Asked for the window's whole
// batch at the first call (a capture asks every window), so that a batch
// costs one wait for each of the two, not one per window.
PID ProcessOf(X11Run& run, WindowFacts& facts);
