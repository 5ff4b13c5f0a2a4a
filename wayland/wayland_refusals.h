// What the Wayland backend would refuse on a compositor's windows, for a
// capture: the table's Refusals (backend.h), one for each of its two ways.
#pragma once

#include <vector>

#include "known_refusals.h"
#include "pm/pm.h"
#include "sway_session.h"

// The refusals of a run through sway's IPC (sway_ops.cc), from the tree read at the start.
void SwayKnownRefusals(SwayRun& run, const std::vector<HWND>& windows, std::vector<KnownRefusal>* refusals);
