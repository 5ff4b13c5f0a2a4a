// What the Win32 backend knows beyond PM's questions, for a capture: the
// table's Refusals and WindowIds (backend.h). PM's types, no windows.h.
#pragma once

#include <vector>

#include "known_refusals.h"
#include "pm/pm.h"

namespace w32 {
struct MenuOwners;
}

// Appends what the backend would refuse on these windows of the run
// (win_refusals.cc).
void Win32KnownRefusals(const std::vector<HWND>& windows, std::vector<KnownRefusal>* refusals);
// The child windows' ids, as WinWindowFromID finds them; 0 for the others (win_ids.cc).
void Win32KnownWindowIds(w32::MenuOwners& owners, const std::vector<HWND>& windows, std::vector<ULONG>* ids);
