// The PM operations as the GNOME backend serves them, gathered into its
// table by gnome_backend.cc. Each has the meaning and signature of pm.h;
// what each does through the extension is said above its definition.
#pragma once

#include <vector>

#include "known_refusals.h"
#include "gnome_run.h"
#include "pm/pm.h"

// GnomeInitialize ... GnomeBeep: one function for each operation of
// pm_operations.def, with its PM signature: the run's start and end, its
// queue and its memory in gnome_backend.cc, the rest in gnome_ops.cc.
#define PM_OPERATION(prefix, name, type, shown, refusal, window, message, ...) \
  type Gnome##name(GnomeRun& run, PM_PARAMETERS(__VA_ARGS__));
#include "pm/pm_operations.def"

// The calls that the backend refuses on these windows or on any, for what
// they are, as the operations test for them (for a capture).
void GnomeKnownRefusals(GnomeRun& run, const std::vector<HWND>& windows, std::vector<KnownRefusal>* refusals);
