// The simulated PM's operations, one for each entry of the backend table
// (sim_backend.cc); each does what PM does to the simulated desktop and
// records its error in the shared error record when it fails.
#pragma once

#include <string>

#include "pm/pm.h"

// Loads the desktop of PMSIM_DESKTOP (read without the lock, which the first
// change takes) or the sample desktop; false with the error's id and message
// when it cannot be used.
bool SimStart(ERRORID* id, std::string* message);

// SimInitialize ... SimBeep: one function for each operation of
// pm_operations.def, with its PM signature.
#define PM_OPERATION(prefix, name, type, shown, refusal, window, message, ...) \
  type Sim##name(PM_PARAMETERS(__VA_ARGS__));
#include "pm/pm_operations.def"
