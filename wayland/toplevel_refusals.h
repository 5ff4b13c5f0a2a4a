// What the operations of wlr-foreign-toplevel-management (toplevel_ops.cc)
// would refuse, for a capture; part of the libwayland part (wlr_part.h).
#pragma once

#include <vector>

#include "known_refusals.h"
#include "pm/pm.h"

// The refusals of the toplevels listed at the start, and of every window.
void ToplevelKnownRefusals(const std::vector<HWND>& windows, std::vector<KnownRefusal>* refusals);
