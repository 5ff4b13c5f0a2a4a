// The action settings: the values that the argument rules convert from the
// command line once, before any window is gathered, and the actions read.
#pragma once

#include "pm/pm.h"

// Child id that stands for the selected window itself ("NOFID").
#define NOFID_VALUE ((ULONG)0x12349871)

// What the argument rules prepare for the actions; each field is set only for the actions that use it.
struct ActionSettings {
  LONG firstNumber;         // SIZE width, MOVE x, SETSYSVALUE index
  LONG secondNumber;        // SIZE height, MOVE y, SETSYSVALUE value
  const char* newTitle;     // NEWTITLE, RENAME: the argument itself
  BOOL requestedState;      // FLASH, SYSMODAL: TRUE for ON, FALSE for OFF
  ULONG childId;            // SPECIFIEDID: NOFID_VALUE or a child window id
  ULONG messageId;          // SPECIFIEDID
  ULONG firstParameter;     // SPECIFIEDID
  ULONG secondParameter;    // SPECIFIEDID
  int menuIdCount;          // REMOVEMENU1, REMOVESYSMENU1: number of words in menuIds
  char** menuIds;           // the words from argument 3 on, not converted
};
