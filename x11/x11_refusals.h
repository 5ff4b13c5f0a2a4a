// The calls that the X11 backend refuses for what a window or the display
// is, listed ahead for a capture (known_refusals.h).
#pragma once

#include <vector>

#include "known_refusals.h"

// Appends what the backend would refuse on these windows of the run and on
// every window; see KnownRefusals for the order.
void X11KnownRefusals(const std::vector<HWND>& windows, std::vector<KnownRefusal>* refusals);
