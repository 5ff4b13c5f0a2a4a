// Menu item removal: all items, or the listed ones, of a window's menu bar or system menu.
#pragma once

#include "pm/pm.h"

// Deletes every item of the window's menu with the frame id; prints a line only when there is no such menu.
void RemoveAllMenuItems(HWND hwnd, ULONG frameId);

// Deletes the items named in menuIds (converted per window, low 16 bits) from the window's menu;
// reports syntax error 246 for an empty list and 247 for a word that does not convert.
void RemoveListedMenuItems(HWND hwnd, ULONG frameId, int menuIdCount, char** menuIds);
