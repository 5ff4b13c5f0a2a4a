// The backend that serves the run now, as the seam holds it (pm_calls.cc),
// for the questions beyond PM's that a capture asks of it.
#pragma once

#include "backend.h"

// The backend under the fault layer in the run now, and in *run its state;
// null (and *run null) between runs and in a run that no backend could start.
const PmBackend* ServingBackend(PmRunState** run);
