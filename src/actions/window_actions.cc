// Window actions: every action but the dumps and the menu actions, carried
// out on one selected window with the run's action settings.
#include "actions/window_actions.h"

#include <cstdio>

#include "common/action_ids.h"
#include "common/text_buffers.h"
#include "diag/shown_text.h"

namespace {

// Posts one message with both parameters 0.
bool PostPlainMessage(HWND hwnd, ULONG msg) {
  return WinPostMsg(hwnd, msg, MPFROMLONG(0), MPFROMLONG(0)) != FALSE;
}

// Posts the given message to the selected window itself (NOFID) or to its
// child with the given id; false, with nothing printed, when that child does not exist.
bool PostSpecifiedMessage(HWND hwnd, const char* title, const ActionSettings* settings) {
  HWND target = settings->childId == NOFID_VALUE ? hwnd : WinWindowFromID(hwnd, settings->childId);
  if (target == NULLHANDLE) return false;
  // The line quotes the selected window's title even when a child is the target.
  char shown[SHOWN_TEXT_SIZE(TEXT_BUFFER_SIZE)];
  printf("MsgId 0x%02lX (MP1=0x%02lX, MP2=0x%02lX) sent to \"%s\"", (unsigned long)settings->messageId,
         (unsigned long)settings->firstParameter, (unsigned long)settings->secondParameter,
         ShownText(title, shown, sizeof shown));
  return WinPostMsg(target, settings->messageId, MPFROMLONG(settings->firstParameter),
                    MPFROMLONG(settings->secondParameter)) != FALSE;
}

}  // namespace

// Stops at the first post that fails, so a window that refuses the save
// message gets neither the quit nor the close message.
bool PostCloseMessages(HWND hwnd) {
  if (!PostPlainMessage(hwnd, WM_SAVEAPPLICATION)) return false;
  if (!PostPlainMessage(hwnd, WM_QUIT)) return false;
  if (!PostPlainMessage(hwnd, WM_CLOSE)) return false;
  return true;
}

// The position and state actions pass their action id as the WinSetWindowPos flags.
bool ApplyWindowAction(HWND hwnd, const char* title, LONG actionId, const ActionSettings* settings) {
  BOOL ok = FALSE;
  switch (actionId) {
    case ACTION_MINIMIZE:
    case ACTION_MAXIMIZE:
    case ACTION_RESTORE:
    case ACTION_HIDE:
    case ACTION_SHOW:
      ok = WinSetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, (ULONG)actionId);
      break;
    case ACTION_SIZE:
      ok = WinSetWindowPos(hwnd, HWND_TOP, 0, 0, settings->firstNumber, settings->secondNumber, SWP_SIZE);
      break;
    case ACTION_MOVE:
      ok = WinSetWindowPos(hwnd, HWND_TOP, settings->firstNumber, settings->secondNumber, 0, 0, SWP_MOVE);
      break;
    case ACTION_CLOSE:
      return PostCloseMessages(hwnd);
    case ACTION_SETFOCUS:
      ok = WinSetActiveWindow(HWND_DESKTOP, hwnd);
      break;
    case ACTION_NEWTITLE:
      ok = WinSetWindowText(hwnd, settings->newTitle);
      break;
    case ACTION_SPECIFIEDID:
      return PostSpecifiedMessage(hwnd, title, settings);
    case ACTION_FLASH:
      ok = WinFlashWindow(hwnd, settings->requestedState ? TRUE : FALSE);
      break;
    case ACTION_REFRESH:
      ok = WinInvalidateRect(hwnd, nullptr, TRUE);
      break;
    case ACTION_SYSMODAL:
      ok = WinSetSysModalWindow(HWND_DESKTOP, settings->requestedState ? hwnd : NULLHANDLE);
      break;
    case ACTION_SETSYSVALUE:
      // Acts on the system, not the window: repeated once for every selected window.
      ok = WinSetSysValue(HWND_DESKTOP, settings->firstNumber, settings->secondNumber);
      break;
    default:
      // The dumps and the menu actions are not carried out here.
      return false;
  }
  return ok != FALSE;
}
