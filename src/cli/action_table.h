// The action table and the argument rules: turns the command line into the
// action id, the action word, the all-windows flag and the action settings.
#pragma once

#include "common/action_ids.h"
#include "common/action_settings.h"
#include "pm/pm.h"

// FindAction results for a word that is in no row.
#define FIND_ACTION_EMPTY (-6)
#define FIND_ACTION_NOT_FOUND (-7)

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

// Returns the action id of the first row whose name equals word under the row's match mode;
// FIND_ACTION_EMPTY for an empty word, FIND_ACTION_NOT_FOUND when no row matches.
LONG FindAction(const char* word, const ActionRow* table);

// Tests the argument count, looks the action word up with the '!' rule and sets the all-windows
// flag; stores the action id and the action word. Reports syntax errors 254 and 249.
void ResolveAction(int argc, char** argv, LONG* actionId, const char** actionWord);

// Tests the count the action demands and fills settings from the arguments, in argument order.
// Reports syntax errors 247 to 253.
void CheckActionArguments(LONG actionId, int argc, char** argv, ActionSettings* settings);
