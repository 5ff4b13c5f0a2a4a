// What the KDE backend would refuse on KWin's windows, for a capture: the
// table's Refusals (backend.h).
#pragma once

#include <vector>

#include "known_refusals.h"
#include "kde_run.h"
#include "pm/pm.h"

// The refusals of the run, from the script's report read at the start.
void KdeKnownRefusals(KdeRun& run, const std::vector<HWND>& windows, std::vector<KnownRefusal>* refusals);
