// One run on an X display: everything that the X11 backend keeps from its
// Start to WinTerminate, handed by the seam to every operation.
#pragma once

#include <memory>

#include "backend.h"
#include "client_discovery.h"
#include "root_lists.h"
#include "shared_blocks.h"
#include "window_enumerations.h"
#include "window_facts.h"
#include "x11_connection.h"

// The exported menus read in a run (x11_menus.cc), and their end, which
// also ends the run's reading of menus.
struct X11Menus;
struct X11MenusEnd {
  void operator()(X11Menus* menus) const;
};

// Whether the window manager keeps a window above when asked, as learnt in the run.
struct KeptAbove {
  bool known = false;
  bool keeps = false;
};

struct X11Run : PmRunState {
  X11Run();
  X11Run(const X11Run&) = delete;
  X11Run& operator=(const X11Run&) = delete;
  // Frees the blocks and closes a connection still open (a run that never
  // ended), without a word to the journal.
  ~X11Run() override;

  // First, so that it goes last: every answer below forgets its reply through it.
  X11Display display;
  WindowFactsCache facts;
  ClientDiscovery clients;
  OurRootLists lists;
  // The desktop's enumeration grows as the root's children are probed.
  WindowEnumerations enumerations;
  // Plain memory, since on X11 no menu owner ever writes into it.
  SharedBlocks blocks;
  bool queueAlive = false;
  KeptAbove keptAbove;
  std::unique_ptr<X11Menus, X11MenusEnd> menus;
};
