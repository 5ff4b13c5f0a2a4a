// The menu tree dump of DUMPMENU and DUMPSYSMENU.
#pragma once

#include <cstddef>

#include "pm/pm.h"

// Size of the shared menu buffer and the offsets of its parts.
#define MENU_BUFFER_SIZE 4096
#define MENU_TEXT_OFFSET 16
// Size of a level's tree prefix and line buffer.
#define MENU_LINE_SIZE 100

// Dumps the window's menu with the frame id as a tree; returns 0, 198 (no such menu)
// or 199 (the shared menu buffer was not made or not given).
LONG DumpMenu(HWND hwnd, ULONG frameId);

// Prints one menu level and, recursively, its sub-menus; returns 0 or 199.
LONG DumpMenuLevel(HWND menu, int depth);

// Writes the tree prefix for depth into buffer (MENU_LINE_SIZE bytes), ended by tail; returns buffer.
char* MakeTreePrefix(char* buffer, int depth, const char* tail);

// Replaces, in place, every occurrence of find (not empty) in text (textSize bytes) by replacement;
// returns the number of replacements.
int ReplaceAll(char* text, size_t textSize, const char* find, const char* replacement);
