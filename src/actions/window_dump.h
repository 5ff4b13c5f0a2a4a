// The window dump report of DUMP and DUMP+.
#pragma once

#include "pm/pm.h"

// Prints the window line and, for DUMP+ (plus), the handle lines and the state line.
void DumpWindow(HWND hwnd, const char* title, bool plus);
