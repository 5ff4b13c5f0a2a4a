// Window actions: every action but the dumps and the menu actions, on one selected window.
#pragma once

#include "common/action_settings.h"
#include "pm/pm.h"

// Posts WM_SAVEAPPLICATION, WM_QUIT and WM_CLOSE, stopping at the first post that fails;
// true only when all three were posted.
bool PostCloseMessages(HWND hwnd);

// Carries the run's action out on the window (title: its normalised title);
// true on success, false on failure (the PM error is then recorded).
bool ApplyWindowAction(HWND hwnd, const char* title, LONG actionId, const ActionSettings* settings);
