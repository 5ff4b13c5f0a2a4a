// The action table and the argument rules: turns the command line into the
// action id, the action word, the all-windows flag and the action settings.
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

// FindAction results for a word that is in no row.
#define FIND_ACTION_EMPTY (-6)
#define FIND_ACTION_NOT_FOUND (-7)

// Child id that stands for the selected window itself ("NOFID").
#define NOFID_VALUE ((ULONG)0x12349871)

// Match modes: only the low byte counts.
#define MATCH_CASE_SENSITIVE 0x53   // 'S'
#define MATCH_CASE_INSENSITIVE 0x49 // 'I'

// One row of the action table; the table ends with a row whose name is NULL.
struct ActionRow {
  const char* name;
  LONG actionId;
  ULONG matchMode;
};

// The program's action table: 26 rows and the end row.
extern const ActionRow kActionTable[];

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

// The all-windows flag: set by a leading '!' on the action word; owned windows then qualify too.
extern bool g_allWindows;

// True when two command-line words are equal, the ASCII letters A to Z folded to a to z
// and every other byte compared as itself.
bool EqualsCommandWord(const char* a, const char* b);

// Returns the action id of the first row whose name equals word under the row's match mode;
// FIND_ACTION_EMPTY for an empty word, FIND_ACTION_NOT_FOUND when no row matches.
LONG FindAction(const char* word, const ActionRow* table);

// Converts a signed decimal argument as strtol does; saturates; reports syntax error 248 on a faulty text.
LONG ParseDecimalArgument(const char* text);

// Converts an unsigned argument ("0x"/"0X" prefix: hexadecimal, else decimal) as strtoul does;
// a '-' negates modulo 2^32; saturates; reports syntax error 247 on a faulty text.
ULONG ParseUnsignedArgument(const char* text);

// Tests the argument count, looks the action word up with the '!' rule and sets the all-windows
// flag; stores the action id and the action word. Reports syntax errors 254 and 249.
void ResolveAction(int argc, char** argv, LONG* actionId, const char** actionWord);

// Tests the count the action demands and fills settings from the arguments, in argument order.
// Reports syntax errors 247 to 253.
void CheckActionArguments(LONG actionId, int argc, char** argv, ActionSettings* settings);
