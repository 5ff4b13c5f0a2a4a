// What the operations of wlr-foreign-toplevel-management (toplevel_ops.cc)
// would refuse, for a capture; part of the libwayland part (wlr_part.h).
#pragma once

#include <vector>

#include "known_refusals.h"
#include "pm/pm.h"
#include "toplevel_session.h"

// The refusals of the toplevels listed at the start, and of every window.
void ToplevelKnownRefusals(ToplevelRun& run, const std::vector<HWND>& windows, std::vector<KnownRefusal>* refusals);
