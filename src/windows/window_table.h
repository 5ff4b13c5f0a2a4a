// The window table: the one snapshot of titled windows below the desktop that a run works on.
#pragma once

#include "pm/pm.h"

// Capacity of the window table.
#define WINDOW_TABLE_SLOTS 1000

// Empties the table and puts the read position back to the first slot.
void ResetWindowTable();

// Records every descendant of parent that has a window text, children before their parents;
// on a PM error after any WinBeginEnumWindows prints the failure line and ends with exit 200.
void FillWindowTable(HWND parent);

// Returns the handle at the read position and advances it; 0 after the last.
HWND NextTableWindow();
