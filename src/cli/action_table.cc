// The action table and the argument rules: the action words the program knows,
// how a command line is resolved into an action, and how the action's
// arguments are checked and converted before any window is touched.
#include "cli/action_table.h"

#include "arguments/argument_numbers.h"
#include "arguments/command_word.h"
#include "common/process_state.h"
#include "diag/diagnostics.h"

// Every row is compared case-insensitively; the table ends with a row without a name.
const ActionRow kActionTable[] = {
    {"DUMP", ACTION_DUMP, MATCH_CASE_INSENSITIVE},
    {"DUMP+", ACTION_DUMPPLUS, MATCH_CASE_INSENSITIVE},
    {"MINIMISE", ACTION_MINIMIZE, MATCH_CASE_INSENSITIVE},
    {"MINIMIZE", ACTION_MINIMIZE, MATCH_CASE_INSENSITIVE},
    {"RESTORE", ACTION_RESTORE, MATCH_CASE_INSENSITIVE},
    {"MAXIMISE", ACTION_MAXIMIZE, MATCH_CASE_INSENSITIVE},
    {"MAXIMIZE", ACTION_MAXIMIZE, MATCH_CASE_INSENSITIVE},
    {"HIDE", ACTION_HIDE, MATCH_CASE_INSENSITIVE},
    {"SHOW", ACTION_SHOW, MATCH_CASE_INSENSITIVE},
    {"SIZE", ACTION_SIZE, MATCH_CASE_INSENSITIVE},
    {"MOVE", ACTION_MOVE, MATCH_CASE_INSENSITIVE},
    {"CLOSE", ACTION_CLOSE, MATCH_CASE_INSENSITIVE},
    {"SETFOCUS", ACTION_SETFOCUS, MATCH_CASE_INSENSITIVE},
    {"NEWTITLE", ACTION_NEWTITLE, MATCH_CASE_INSENSITIVE},
    {"RENAME", ACTION_NEWTITLE, MATCH_CASE_INSENSITIVE},
    {"SPECIFIEDID", ACTION_SPECIFIEDID, MATCH_CASE_INSENSITIVE},
    {"FLASH", ACTION_FLASH, MATCH_CASE_INSENSITIVE},
    {"REFRESH", ACTION_REFRESH, MATCH_CASE_INSENSITIVE},
    {"SYSMODAL", ACTION_SYSMODAL, MATCH_CASE_INSENSITIVE},
    {"SETSYSVALUE", ACTION_SETSYSVALUE, MATCH_CASE_INSENSITIVE},
    {"REMOVESYSMENU", ACTION_REMOVESYSMENU, MATCH_CASE_INSENSITIVE},
    {"REMOVESYSMENU1", ACTION_REMOVESYSMENU1, MATCH_CASE_INSENSITIVE},
    {"REMOVEMENU", ACTION_REMOVEMENU, MATCH_CASE_INSENSITIVE},
    {"REMOVEMENU1", ACTION_REMOVEMENU1, MATCH_CASE_INSENSITIVE},
    {"DUMPMENU", ACTION_DUMPMENU, MATCH_CASE_INSENSITIVE},
    {"DUMPSYSMENU", ACTION_DUMPSYSMENU, MATCH_CASE_INSENSITIVE},
    {nullptr, 0, 0},
};

// True when the two words are equal byte for byte.
static bool EqualExact(const char* a, const char* b) {
  for (;; ++a, ++b) {
    if (*a != *b) return false;
    if (*a == 0) return true;
  }
}

// Walks the table in order; the first row whose name equals the word wins.
LONG FindAction(const char* word, const ActionRow* table) {
  if (word[0] == 0) return FIND_ACTION_EMPTY;
  for (const ActionRow* row = table; row->name != nullptr; ++row) {
    // Only the low byte of the match mode is a character code.
    bool caseSensitive = (row->matchMode & 0xFF) == MATCH_CASE_SENSITIVE;
    if (caseSensitive ? EqualExact(row->name, word) : EqualsCommandWord(row->name, word)) return row->actionId;
  }
  return FIND_ACTION_NOT_FOUND;
}

// The count is tested before the lookup, so a lone word is a count fault whatever it is.
void ResolveAction(int argc, char** argv, LONG* actionId, const char** actionWord) {
  if (argc < 3) ReportSyntaxError(254, "Too few parameters, expect at least 2");
  const char* word = argv[1];
  LONG id = FindAction(word, kActionTable);
  if (id < 0 && word[0] == '!') {
    // Only one '!' is removed: "!!DUMP" is looked up, and reported, as "!DUMP".
    g_allWindows = true;
    word = argv[1] + 1;
    id = FindAction(word, kActionTable);
  }
  if (id < 0) {
    char quoted[SYNTAX_QUOTE_MAX + 1];
    ReportSyntaxError(249, "Invalid action of \"%s\" specified", ShortenForReason(word, quoted, sizeof quoted));
  }
  *actionId = id;
  *actionWord = word;
}

// Reads the ON/OFF word of FLASH and SYSMODAL; anything else is syntax error 252.
static BOOL ParseRequestedState(const char* word) {
  if (EqualsCommandWord(word, "ON")) return TRUE;
  if (EqualsCommandWord(word, "OFF")) return FALSE;
  ReportSyntaxError(252, "Expected a new FLASH state (ON or OFF)");
}

// The count is tested before any conversion, so a faulty number in a wrong count is a count fault.
void CheckActionArguments(LONG actionId, int argc, char** argv, ActionSettings* settings) {
  *settings = ActionSettings{};
  switch (actionId) {
    case ACTION_FLASH:
    case ACTION_SYSMODAL:
      if (argc != 4) ReportSyntaxError(252, "Too few/many parameters, expected ON/OFF");
      settings->requestedState = ParseRequestedState(argv[3]);
      break;
    case ACTION_SIZE:
    case ACTION_MOVE:
    case ACTION_SETSYSVALUE:
      if (argc != 5) ReportSyntaxError(253, "Too few/many parameters, expected window coordinates");
      settings->firstNumber = ParseDecimalArgument(argv[3]);
      settings->secondNumber = ParseDecimalArgument(argv[4]);
      break;
    case ACTION_NEWTITLE:
      if (argc != 4) ReportSyntaxError(252, "Too few/many parameters, expected title");
      settings->newTitle = argv[3];
      break;
    case ACTION_SPECIFIEDID:
      if (argc != 7) ReportSyntaxError(251, "Too few/many parameters, expected values for MsgId, Mp1 & Mp2 (longs)");
      settings->childId = EqualsCommandWord(argv[3], "NOFID") ? NOFID_VALUE : ParseUnsignedArgument(argv[3]);
      settings->messageId = ParseUnsignedArgument(argv[4]);
      settings->firstParameter = ParseUnsignedArgument(argv[5]);
      settings->secondParameter = ParseUnsignedArgument(argv[6]);
      break;
    case ACTION_REMOVEMENU1:
    case ACTION_REMOVESYSMENU1:
      // An empty list passes here: the menu removal reports it once a window qualifies.
      settings->menuIdCount = argc > 3 ? argc - 3 : 0;
      settings->menuIds = argv + 3;
      break;
    default:
      if (argc != 3) ReportSyntaxError(250, "Too many parameters, no optional parameters required");
      break;
  }
}
