// The simulated PM's operations, one for each entry of the backend table
// (sim_backend.cc); each does what PM does to the simulated desktop and
// records its error in the shared error record when it fails.
#pragma once

#include <string>

#include "backend.h"
#include "pm/pm.h"

struct SimState;

// Loads the desktop of PMSIM_DESKTOP (read without the lock, which the first
// change takes) or the sample desktop into a new run's state; null with the
// error's id and message when it cannot be used.
PmRun SimStart(ERRORID* id, std::string* message);

// SimInitialize ... SimBeep: one function for each operation of
// pm_operations.def, with the run's state and then its PM signature.
#define PM_OPERATION(prefix, name, type, shown, refusal, window, message, ...) \
  type Sim##name(SimState& s, PM_PARAMETERS(__VA_ARGS__));
#include "pm/pm_operations.def"
