// Window selection: whether the run's action applies to a window, judged by
// its title, the target pattern, the special-window guard and the owner rule.
#include "windows/selection.h"

#include <cstring>

#include "arguments/command_word.h"
#include "common/action_ids.h"
#include "common/process_state.h"
#include "common/text_buffers.h"
#include "diag/diagnostics.h"

namespace {

// The pattern that names the window list, and the special name for it.
const char kWindowListPattern[] = "Window List";
const char kWindowListName[] = "Window-List";
// The pattern that names the desktop windows, and the special name for it.
const char kDesktopPattern[] = "*Desktop";
const char kDesktopName[] = "Desk-top";

// The special-window guard: false for the window list and the desktop
// windows unless the target pattern names exactly that kind of window.
bool PassesSpecialWindowGuard(const char* title, const char* targetPattern) {
  if (MatchTitle(title, kWindowListPattern) && strcmp(targetPattern, kWindowListPattern) != 0) return false;
  if (MatchTitle(title, kDesktopPattern) && strcmp(targetPattern, kDesktopPattern) != 0) return false;
  return true;
}

}  // namespace

// Each pattern is exactly as long as its special name, so it fits where the name stood.
void TranslateSpecialName(char* text) {
  if (EqualsCommandWord(text, kDesktopName)) {
    memcpy(text, kDesktopPattern, sizeof kDesktopPattern);
  } else if (EqualsCommandWord(text, kWindowListName)) {
    memcpy(text, kWindowListPattern, sizeof kWindowListPattern);
  }
}

// Line feeds first, then carriage returns; the length never changes.
void NormaliseTitle(char* title) {
  for (char* p = title; *p != '\0'; ++p) {
    if (*p == '\n') *p = '\x19';
  }
  for (char* p = title; *p != '\0'; ++p) {
    if (*p == '\r') *p = '\x1B';
  }
}

// Only the first '*' is a wildcard: leading, it asks for a piece anywhere;
// later, for a prefix; every further '*' is an ordinary character.
bool MatchTitle(const char* title, const char* pattern) {
  if (pattern[0] == '*') return strstr(title, pattern + 1) != nullptr;
  const char* star = strchr(pattern, '*');
  if (star != nullptr) return strncmp(title, pattern, (size_t)(star - pattern)) == 0;
  return strcmp(title, pattern) == 0;
}

// The tests run in a fixed order and stop at the first that fails.
bool SelectWindow(HWND hwnd, char* titleBuffer, const char* targetPattern, LONG actionId) {
  if (WinQueryWindowText(hwnd, TEXT_BUFFER_SIZE, titleBuffer) == 0) {
    // Gone, or no text any more, since the table was filled.
    DiscardPmError();
    return false;
  }
  NormaliseTitle(titleBuffer);
  if (!MatchTitle(titleBuffer, targetPattern)) return false;
  if (actionId != ACTION_DUMP && actionId != ACTION_DUMPPLUS &&
      !PassesSpecialWindowGuard(titleBuffer, targetPattern)) {
    return false;
  }
  if (!g_allWindows && WinQueryWindow(hwnd, QW_OWNER) != NULLHANDLE) return false;
  return true;
}
