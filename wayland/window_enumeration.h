// PM's window enumerations over a snapshot of handles, for both ways of
// reaching a compositor's windows: one book of the run's enumerations
// (window_enumerations.h), its children fixed when each began.
#pragma once

#include <vector>

#include "pm/pm.h"

// Opens an enumeration of the given children; its handle.
HENUM BeginEnumeration(std::vector<HWND> children);
// The next child, 0 after the last; 0 with the error recorded for a handle that names none.
HWND NextInEnumeration(HENUM henum);
// Ends the enumeration; its handle is free for reuse.
BOOL EndEnumeration(HENUM henum);
// Forgets every enumeration (at the end of a run).
void ForgetEnumerations();
