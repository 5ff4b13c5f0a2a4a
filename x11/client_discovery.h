// The desktop's children, the top-level clients of the display, as one run
// finds them, and the active one.
#pragma once

#include <vector>

#include "x11_connection.h"

struct X11Run;

// What a run learnt of the root to find the clients.
struct ClientDiscovery {
  bool topKnown = false;
  std::vector<xcb_window_t> top;
  // Without a stacking list: the root's children, and how many of them were probed for their clients.
  std::vector<xcb_window_t> roots;
  std::size_t probed = 0;
  PropertyAnswer checkWindow, supported, stacking, active;
  Answer<xcb_query_tree_reply_t> rootTree;
  bool activeKnown = false;
  xcb_window_t activeClient = 0;
};

// Sends the second batch of the run: the root's properties (client list,
// active window, what the window manager supports, our own lists) and its
// children. Called once the atoms are known.
void AskDesktop(X11Run& run);
// The desktop's children known so far: the managed clients, top of the
// stacking order first, then the windows we withdrew (so that a later SHOW
// finds them); each once, and never 0, the root or a handle that PM keeps
// for itself. Without the window manager's stacking list they are found by
// probing the root's children, a batch at a time (MoreTopLevelClients).
const std::vector<xcb_window_t>& TopLevelClients(X11Run& run);
// Probes further root children for clients, where the desktop's children
// are found so, until one more is found; false when none is left.
bool MoreTopLevelClients(X11Run& run);
// The active top-level client: _NET_ACTIVE_WINDOW, else the one holding the focus.
xcb_window_t ActiveClient(X11Run& run);
