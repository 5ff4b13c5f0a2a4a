// Our lists on the root, as one run reads and changes them: the windows
// withdrawn by HIDE (_TEMBRIAL_HIDDEN) and those kept above by SYSMODAL
// (_TEMBRIAL_SYSMODAL).
#pragma once

#include <cstdint>
#include <vector>

#include "x11_connection.h"

struct X11Run;

// The run's copy of our lists.
struct OurRootLists {
  PropertyAnswer hidden, kept;
  bool listsRead = false, marksRead = false;
  std::vector<xcb_window_t> hiddenList, keptList;
  // Entries of our root lists are to go at the end of the run (see TidyOurLists).
  bool tidy = false;
};

// Asks the root for our two lists (with the run's second batch, AskDesktop).
void AskOurLists(X11Run& run);
// Reads our two lists once; the marks of the listed windows are asked at
// once, to come back with the next batch.
void ReadLists(X11Run& run);
// Reads the lists again, as the facts of their windows were forgotten (a
// stale stacking list was given up).
void ReadListsAgain(X11Run& run);
// The windows of a root list answer that can be clients (never 0, the root
// or a handle that PM keeps for itself), each once (runs at the same time
// may append one twice).
std::vector<xcb_window_t> ListedOnce(X11Run& run, const std::vector<std::uint32_t>& values);

// Our lists on the root: windows withdrawn by HIDE, windows kept above by
// SYSMODAL; only the listed windows that still carry the list's mark, never
// 0, the root or a reserved handle. A list too long to read whole is ignored
// (with a journal note).
const std::vector<xcb_window_t>& HiddenByUs(X11Run& run);
const std::vector<xcb_window_t>& KeptAboveByUs(X11Run& run);
// Puts the window on one of those lists (list is its atom): the mark on the
// window, and the window appended to the root's list. Appending is one
// request that the server carries out whole, so runs that list windows at
// the same time keep each other's entries.
void MarkOurs(X11Run& run, xcb_atom_t list, xcb_window_t window);
// Takes the window off one of those lists: its mark goes; its entry on the
// root goes when the run ends (TidyOurLists).
void UnmarkOurs(X11Run& run, xcb_atom_t list, xcb_window_t window);
// At the end of a run that changed something and took windows off our
// lists or met stale entries: rewrites the root's lists without the entries
// that carry no mark (windows shown again, gone, or whose id a new window
// got), with the server grabbed so that no other run's entry made meanwhile
// is lost. A list longer than a run reads is left as it is.
void TidyOurLists(X11Run& run);
