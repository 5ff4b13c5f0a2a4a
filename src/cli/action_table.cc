// The action table and the argument rules: the action words the program knows,
// how a command line is resolved into an action, and how the action's
// arguments are checked and converted before any window is touched.
#include "cli/action_table.h"

#include <cstddef>
#include <cstdint>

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

bool g_allWindows = false;

// Folds the ASCII letters A to Z to a to z; every other byte, those above 0x7F too, stays itself.
static unsigned char FoldAscii(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? (unsigned char)(c - 'A' + 'a') : c;
}

bool EqualsCommandWord(const char* a, const char* b) {
  for (;; ++a, ++b) {
    unsigned char ca = FoldAscii((unsigned char)*a);
    unsigned char cb = FoldAscii((unsigned char)*b);
    if (ca != cb) return false;
    if (ca == 0) return true;
  }
}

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

// The white space that the standard conversions skip before a number.
static bool IsConversionSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The value of c as a digit of base (10 or 16), or -1 when it is none.
static int DigitValue(char c, int base) {
  int value = -1;
  if (c >= '0' && c <= '9') value = c - '0';
  else if (base == 16 && c >= 'a' && c <= 'f') value = c - 'a' + 10;
  else if (base == 16 && c >= 'A' && c <= 'F') value = c - 'A' + 10;
  return value;
}

// What a conversion in the manner of strtol/strtoul found: the magnitude (saturated
// at limit), the sign, and where it stopped (the text itself when no digit was taken).
struct ScannedNumber {
  std::uint64_t magnitude;
  bool negative;
  bool overflow;
  const char* end;
};

// Reads white space, one optional sign and digits of base, as the standard conversions do;
// the magnitude never grows past limit + 1, so it cannot overflow 64 bits.
static ScannedNumber ScanNumber(const char* text, int base, std::uint64_t limit) {
  ScannedNumber result = {0, false, false, text};
  const char* p = text;
  while (IsConversionSpace(*p)) ++p;
  if (*p == '+' || *p == '-') {
    result.negative = *p == '-';
    ++p;
  }
  // In base 16 a "0x" before the digits is part of the number, but only when a
  // hexadecimal digit follows it; otherwise the "0" alone is the number.
  if (base == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && DigitValue(p[2], 16) >= 0) p += 2;
  const char* digits = p;
  for (int d; (d = DigitValue(*p, base)) >= 0; ++p) {
    if (result.overflow) continue;
    result.magnitude = result.magnitude * (std::uint64_t)base + (std::uint64_t)d;
    if (result.magnitude > limit) result.overflow = true;
  }
  // No digit taken: the conversion consumed nothing, not even the blanks or the sign.
  result.end = (p == digits) ? text : p;
  return result;
}

// Converts a size, position or system value; saturates at the 32-bit limits.
LONG ParseDecimalArgument(const char* text) {
  // A negative number may reach 2147483648 in magnitude; the limit lets that through.
  ScannedNumber n = ScanNumber(text, 10, (std::uint64_t)INT32_MAX + 1);
  if (*n.end != 0) {
    char quoted[SYNTAX_QUOTE_MAX + 1];
    ReportSyntaxError(248, "Invalid decimal number of \"%s\" specified", ShortenForReason(text, quoted, sizeof quoted));
  }
  if (n.negative) return n.overflow ? INT32_MIN : (LONG)(-(std::int64_t)n.magnitude);
  if (n.overflow || n.magnitude > (std::uint64_t)INT32_MAX) return INT32_MAX;
  return (LONG)n.magnitude;
}

// Converts a window id, message id, message parameter or menu id.
ULONG ParseUnsignedArgument(const char* text) {
  // Only the first two characters as typed decide the base: " 0x1F" and "-0x1F" are read in base 10.
  bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  ScannedNumber n = hex ? ScanNumber(text + 2, 16, UINT32_MAX) : ScanNumber(text, 10, UINT32_MAX);
  if (*n.end != 0) {
    char quoted[SYNTAX_QUOTE_MAX + 1];
    ReportSyntaxError(247, "Invalid unsigned long value of \"%s\" specified", ShortenForReason(text, quoted, sizeof quoted));
  }
  // Too large saturates whatever the sign; a '-' otherwise negates modulo 2^32.
  if (n.overflow) return UINT32_MAX;
  ULONG value = (ULONG)n.magnitude;
  return n.negative ? (ULONG)(0u - value) : value;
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
