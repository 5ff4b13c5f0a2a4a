// What the backend knows of the windows of the display during a run: the
// managed top-level clients (the desktop's children) and, level by level,
// their descendants, with every answer the window table, the selection and
// the dump will ask for sent ahead in one batch per level.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <xcb/res.h>

#include "pm_geometry.h"
#include "x11_connection.h"

// The facts of one window, asked for ahead and read on first use.
struct WindowFacts {
  xcb_window_t window = 0;
  xcb_window_t parent = 0;  // the X parent; the root for a top-level client
  xcb_window_t frame = 0;   // a top-level client's ancestor below the root (itself when not reparented)
  int level = -1;           // 0: a top-level client; n: n levels below one; -1: not met in an enumeration
  bool topLevel = false;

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

// Sends the second batch of the run: the root's properties (client list,
// active window, what the window manager supports, our own lists) and its
// children. Called once the atoms are known.
void AskDesktop();
// Forgets every window (at the end of a run).
void ForgetDesktop();

// The desktop's children: the managed clients, top of the stacking order
// first, then the windows we withdrew (so that a later SHOW finds them);
// each once, and never 0, the root or a handle that PM keeps for itself.
const std::vector<xcb_window_t>& TopLevelClients();
// The facts of window, learning it (and asking about it) if it is new.
WindowFacts& Facts(xcb_window_t window);
// The children of window, topmost first; null when the window is gone (the
// invalid-window error is then recorded unless the window had been handed
// out by an enumeration, see BeginEnumWindows).
const std::vector<xcb_window_t>* ChildrenOf(WindowFacts& facts);
// Asks again for the window's place (geometry, position on the root, frame)
// where a change made the answers stale; nothing when they are asked.
void AskPlace(WindowFacts& facts);
// Whether the window exists, by its geometry answer; records the error when not.
bool Exists(WindowFacts& facts);
// The window's title as UTF-8 (empty for none), at least its first wanted
// bytes, never ending inside a character that the reading cut; false when
// the window is gone.
bool TitleOf(WindowFacts& facts, std::string* title, std::size_t wanted);
// The active top-level client: _NET_ACTIVE_WINDOW, else the one holding the focus.
xcb_window_t ActiveClient();
// The window's attributes (map state, class), asked for on first need.
xcb_get_window_attributes_reply_t* AttributesOf(WindowFacts& facts);
// Whether the client is iconic (WM_STATE Iconic or _NET_WM_STATE_HIDDEN).
bool IsIconic(WindowFacts& facts);
// Whether the client is maximized both ways.
bool IsMaximized(WindowFacts& facts);
// Whether window is in the window manager's _NET_WM_STATE list of the client.
bool HasNetState(WindowFacts& facts, xcb_atom_t state);

// What the window manager's frame adds on each side of a top-level client:
// _NET_FRAME_EXTENTS where the manager sets them, else measured against the
// frame window (the client's ancestor below the root); all 0 for a window
// that is not framed. False when the window is gone.
bool FrameMarginsOf(WindowFacts& facts, Margins* margins);
// The invisible shadow that a GTK window with client-side decorations draws
// around its visible part (_GTK_FRAME_EXTENTS); all 0 for other windows.
Margins ShadowOf(WindowFacts& facts);
// The client's size bounds and win_gravity from its WM_NORMAL_HINTS (none
// and north-west when it has none).
void SizeHintsOf(WindowFacts& facts, SizeBounds* bounds, std::uint32_t* gravity);

// Asks one question of the window and of every other window of its level
// that has not been asked it: an action usually goes to many windows, and so
// the first FLASH or CLOSE asks them all at once, not one per call. Returns
// the window's answer.
PropertyAnswer& AskAlongLevel(WindowFacts& facts, PropertyAnswer WindowFacts::*answer, xcb_atom_t property,
                              std::uint32_t longs);

// The process that owns the window: _NET_WM_PID, else the X-Resource
// extension's process of its client, else 0. Asked for the window's whole
// level at the first call (a capture asks every window), so that a level
// costs one wait for each of the two, not one per window.
PID ProcessOf(WindowFacts& facts);

// Our lists on the root: windows withdrawn by HIDE, windows kept above by
// SYSMODAL; only the listed windows that still carry the list's mark, never
// 0, the root or a reserved handle. A list too long to read whole is ignored
// (with a journal note).
const std::vector<xcb_window_t>& HiddenByUs();
const std::vector<xcb_window_t>& KeptAboveByUs();
// Puts the window on one of those lists (list is its atom): the mark on the
// window, and the window appended to the root's list. Appending is one
// request that the server carries out whole, so runs that list windows at
// the same time keep each other's entries.
void MarkOurs(xcb_atom_t list, xcb_window_t window);
// Takes the window off one of those lists: its mark goes; its entry on the
// root goes when the run ends (TidyOurLists).
void UnmarkOurs(xcb_atom_t list, xcb_window_t window);
// At the end of a run that changed something and took windows off our
// lists or met stale entries: rewrites the root's lists without the entries
// that carry no mark (windows shown again, gone, or whose id a new window
// got), with the server grabbed so that no other run's entry made meanwhile
// is lost. A list longer than a run reads is left as it is.
void TidyOurLists();
