// Window selection: the pattern rules, the special names, the special-window guard and the owner rule.
#pragma once

#include "pm/pm.h"

// Replaces the special names "Desk-top" and "Window-List" (any case) in place by their patterns.
void TranslateSpecialName(char* text);

// Replaces every line feed by 0x19 and every carriage return by 0x1B, in place.
void NormaliseTitle(char* title);

// True when title matches pattern: "*rest" contains rest; "ab*..." begins with ab; else equal.
bool MatchTitle(const char* title, const char* pattern);

// Reads the window's title into titleBuffer (TEXT_BUFFER_SIZE bytes), normalises and matches it
// against targetPattern, applies the special-window guard (not for DUMP and DUMP+) and the owner
// rule (unless the all-windows flag is set). True when the action applies to the window.
bool SelectWindow(HWND hwnd, char* titleBuffer, const char* targetPattern, LONG actionId);
