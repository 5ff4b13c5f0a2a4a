// What every run of the Wayland backend keeps, whichever way it reaches the
// compositor's windows (sway_session.h, toplevel_session.h derive from it):
// its window enumerations, its queue and its shared-memory blocks.
#pragma once

#include "backend.h"
#include "shared_blocks.h"
#include "window_enumerations.h"

struct WaylandRun : PmRunState {
  ~WaylandRun() override { FreePlainBlocks(&blocks); }

  // The children of each enumeration fixed when it began.
  WindowEnumerations enumerations;
  // Plain memory, since no menu owner ever writes into it on Wayland.
  SharedBlocks blocks;
  bool queueAlive = false;
};
