// The action ids: what the action table resolves an action word to, and what
// the window selection and the actions go by.
#pragma once

#include "pm/pm.h"

// Action ids. The state and position actions use the WinSetWindowPos flags themselves.
#define ACTION_DUMP 0x0000
#define ACTION_DUMPPLUS 0x002B
#define ACTION_MINIMIZE SWP_MINIMIZE
#define ACTION_RESTORE SWP_RESTORE
#define ACTION_MAXIMIZE SWP_MAXIMIZE
#define ACTION_HIDE SWP_HIDE
#define ACTION_SHOW SWP_SHOW
#define ACTION_SIZE SWP_SIZE
#define ACTION_MOVE SWP_MOVE
#define ACTION_CLOSE 0xDEB0
#define ACTION_SETFOCUS 0xDEB1
#define ACTION_NEWTITLE 0xDEB2
#define ACTION_SPECIFIEDID 0xDEB3
#define ACTION_FLASH 0xDEB4
#define ACTION_REFRESH 0xDEB5
#define ACTION_SYSMODAL 0xDEB6
#define ACTION_SETSYSVALUE 0xDEB7
#define ACTION_REMOVESYSMENU 0xDEB8
#define ACTION_REMOVESYSMENU1 0xDEB9
#define ACTION_REMOVEMENU 0xDEBA
#define ACTION_REMOVEMENU1 0xDEBB
#define ACTION_DUMPMENU 0xDEBC
#define ACTION_DUMPSYSMENU 0xDEBD
