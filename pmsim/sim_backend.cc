// The simulated PM as a backend: its table of operations.
#include "backend.h"
#include "sim_ops.h"

const PmBackend* SimBackend() {
  static const PmBackend table = {
      "sim",
      SimStart,
      SimCallFails,
      SimInitialize,
      SimTerminate,
      SimCreateMsgQueue,
      SimDestroyMsgQueue,
      SimBeginEnumWindows,
      SimGetNextWindow,
      SimEndEnumWindows,
      SimQueryWindowText,
      SimQueryWindow,
      SimQueryWindowPos,
      SimWindowFromID,
      SimQueryWindowProcess,
      SimSetWindowPos,
      SimSetWindowText,
      SimSetActiveWindow,
      SimSetSysModalWindow,
      SimSetSysValue,
      SimInvalidateRect,
      SimFlashWindow,
      SimPostMsg,
      SimSendMsg,
      SimMessageBox,
      SimAllocSharedMem,
      SimGiveSharedMem,
      SimBeep,
  };
  return &table;
}
