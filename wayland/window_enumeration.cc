// The run's enumerations, in the seam's book.
#include "window_enumeration.h"

#include <utility>

#include "window_enumerations.h"

namespace {
// One book for the whole process, so its enumerations stay from one run to the next unless
// ForgetEnumerations is called between them.
WindowEnumerations g_enums;
}  // namespace

HENUM BeginEnumeration(std::vector<HWND> children) { return g_enums.Begin(std::move(children)); }

HWND NextInEnumeration(HENUM henum) { return g_enums.Next(henum); }

BOOL EndEnumeration(HENUM henum) { return g_enums.End(henum); }

void ForgetEnumerations() { g_enums.Clear(); }
