// The window ids that a backend knows without a PM question for them: PM
// can find a child by an id one knows (WinWindowFromID) but not tell a
// window's id, so a capture asks the backend for them, so that a rehearsal
// finds the children that the real run finds by id.
#pragma once

#include <vector>

#include "pm/pm.h"

// The id of each of these windows of the run, in their order: 0 where the
// window has none, or the backend keeps none (its table's WindowIds is
// null: X11) or cannot tell.
std::vector<ULONG> KnownWindowIds(const std::vector<HWND>& windows);

