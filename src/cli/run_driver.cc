// The run driver: starts PM, has the command line resolved and checked,
// gathers the window table once, carries the action out on every window that
// qualifies, and ends the run with the exit code.
#include "cli/run_driver.h"

#include <cstdio>
#include <cstring>

#include "actions/window_actions.h"
#include "actions/window_dump.h"
#include "cli/action_table.h"
#include "common/action_ids.h"
#include "common/process_state.h"
#include "common/text_buffers.h"
#include "diag/diagnostics.h"
#include "diag/report_output.h"
#include "diag/shown_text.h"
#include "menus/menu_dump.h"
#include "menus/menu_removal.h"
#include "windows/selection.h"
#include "windows/window_table.h"

// Exit codes that the driver decides itself.
static const int kExitMatched = 0;
static const int kExitNoneMatched = 1;
static const int kExitActionFailed = 100;

// Copies the window-text argument into the target pattern. A longer argument is
// cut to the buffer: titles are read into a buffer of the same size and so are
// cut to the same 299 bytes, which lets an exact pattern of a long title still match.
static void PrepareTargetPattern(char* pattern, const char* argument) {
  size_t length = std::strlen(argument);
  if (length > TEXT_BUFFER_SIZE - 1) length = TEXT_BUFFER_SIZE - 1;
  std::memcpy(pattern, argument, length);
  pattern[length] = 0;
  TranslateSpecialName(pattern);
}

// True for the two window dumps, which print their own lines and never fail.
static bool IsDumpAction(LONG actionId) { return actionId == ACTION_DUMP || actionId == ACTION_DUMPPLUS; }

// Carries a non-dump action out on one qualifying window; returns its success.
// The menu actions always count as success; DUMPMENU and DUMPSYSMENU replace
// the pending exit code with their status.
static bool CarryOutAction(HWND hwnd, const char* title, LONG actionId, const ActionSettings* settings,
                           int* pendingExitCode) {
  switch (actionId) {
    case ACTION_REMOVEMENU:
      RemoveAllMenuItems(hwnd, FID_MENU);
      return true;
    case ACTION_REMOVESYSMENU:
      RemoveAllMenuItems(hwnd, FID_SYSMENU);
      return true;
    case ACTION_REMOVEMENU1:
      RemoveListedMenuItems(hwnd, FID_MENU, settings->menuIdCount, settings->menuIds);
      return true;
    case ACTION_REMOVESYSMENU1:
      RemoveListedMenuItems(hwnd, FID_SYSMENU, settings->menuIdCount, settings->menuIds);
      return true;
    case ACTION_DUMPMENU:
      *pendingExitCode = (int)DumpMenu(hwnd, FID_MENU);
      return true;
    case ACTION_DUMPSYSMENU:
      *pendingExitCode = (int)DumpMenu(hwnd, FID_SYSMENU);
      return true;
    default:
      return ApplyWindowAction(hwnd, title, actionId, settings);
  }
}

// Carries a non-dump action out on one qualifying window between its
// announcement line and its result line; a failure sets the pending exit code.
static void ActOnWindow(HWND hwnd, const char* title, LONG actionId, const char* actionWord,
                        const ActionSettings* settings, int* pendingExitCode, char* errorText) {
  ERRORID errorId = 0;
  char shown[SHOWN_TEXT_SIZE(TEXT_BUFFER_SIZE)];
  // SPECIFIEDID prints its own MsgId line, and only when its target window exists.
  if (actionId != ACTION_SPECIFIEDID) std::printf("%s sent to \"%s\"", actionWord, ShownText(title, shown, sizeof shown));
  if (CarryOutAction(hwnd, title, actionId, settings, pendingExitCode)) {
    std::printf("\n");
  } else {
    // A failure is reported and remembered; the walk goes on with the next window.
    *pendingExitCode = kExitActionFailed;
    GetPmErrorText(g_hab, errorText, TEXT_BUFFER_SIZE, &errorId);
    std::printf(", FAILED (%s)\n", ShownText(errorText, shown, sizeof shown));
  }
}

// One run: start PM, check the command line, gather the windows once, act, decide the exit code.
void RunProgram(int argc, char** argv) {
  char targetPattern[TEXT_BUFFER_SIZE] = "";
  char titleBuffer[TEXT_BUFFER_SIZE] = "";
  char errorText[TEXT_BUFFER_SIZE] = "";
  ERRORID errorId = 0;
  LONG actionId = 0;
  const char* actionWord = "";
  ActionSettings settings = {};

  // Before PM opens any file, so that none of them can become the report.
  PrepareReportOutput();
  g_hab = WinInitialize(0);
  g_hmq = WinCreateMsgQueue(g_hab, 0);
  int pendingExitCode = 0;
  int matchedWindows = 0;

  // The queue handle is not itself tested: only a recorded PM error says that PM did not start.
  GetPmErrorText(g_hab, errorText, sizeof errorText, &errorId);
  if (errorId != 0) {
    char shown[SHOWN_TEXT_SIZE(TEXT_BUFFER_SIZE)];
    std::printf("WinCreateMsgQueue() returned %s\n", ShownText(errorText, shown, sizeof shown));
    TerminateProgram(EXIT_PLATFORM_FAILED);
  }

  // Every command-line fault ends the run here, before any window is gathered.
  ResolveAction(argc, argv, &actionId, &actionWord);
  PrepareTargetPattern(targetPattern, argv[2]);
  CheckActionArguments(actionId, argc, argv, &settings);

  ResetWindowTable();
  FillWindowTable(HWND_DESKTOP);

  for (HWND hwnd = NextTableWindow(); hwnd != NULLHANDLE; hwnd = NextTableWindow()) {
    if (!SelectWindow(hwnd, titleBuffer, targetPattern, actionId)) continue;
    ++matchedWindows;
    if (IsDumpAction(actionId)) {
      DumpWindow(hwnd, titleBuffer, actionId == ACTION_DUMPPLUS);
    } else {
      ActOnWindow(hwnd, titleBuffer, actionId, actionWord, &settings, &pendingExitCode, errorText);
    }
    // Nobody would learn what was done to the windows that are left: stop
    // here, and let the end of the run save what was done and fail the run.
    if (ReportReaderGone()) break;
  }

  int exitCode = pendingExitCode;
  if (exitCode == 0) {
    if (matchedWindows != 0) {
      exitCode = kExitMatched;
    } else {
      std::printf("No windows matching \"%s\" were found.\n", targetPattern);
      exitCode = kExitNoneMatched;
    }
  }
  TerminateProgram(exitCode);
}
