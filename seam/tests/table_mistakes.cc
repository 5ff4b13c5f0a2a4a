// A backend's table written out slot by slot, as a new backend may write
// it. check_table_mistakes.cmake compiles it as it is and with one mistake
// at a time, each of which must not compile.
#include "backend.h"

namespace {

bool Start(ERRORID*, std::string*) { return true; }

// A function for each operation, with its PM signature; none is called.
#define PM_OPERATION(prefix, name, type, shown, refusal, window, message, ...) \
  type name(PM_PARAMETERS(__VA_ARGS__)) { return type{}; }
#include "pm/pm_operations.def"

}  // namespace

// Seen from outside, so that the compiler checks it as a real table.
extern const PmBackend kTable = {
    .name = "check",
    .Start = Start,
    .Initialize = Initialize,
    .Terminate = Terminate,
    .CreateMsgQueue = CreateMsgQueue,
    .DestroyMsgQueue = DestroyMsgQueue,
    .BeginEnumWindows = BeginEnumWindows,
    .GetNextWindow = GetNextWindow,
    .EndEnumWindows = EndEnumWindows,
    .QueryWindowText = QueryWindowText,
    .QueryWindow = QueryWindow,
    .QueryWindowPos = QueryWindowPos,
    .WindowFromID = WindowFromID,
    .QueryWindowProcess = QueryWindowProcess,
    .SetWindowPos = SetWindowPos,
    .SetWindowText = SetWindowText,
    .SetActiveWindow = SetActiveWindow,
    .SetSysModalWindow = SetSysModalWindow,
    .SetSysValue = SetSysValue,
    .InvalidateRect = InvalidateRect,
    .FlashWindow = FlashWindow,
    .PostMsg = PostMsg,
    .SendMsg = SendMsg,
    .MessageBox = MessageBox,
    .AllocSharedMem = AllocSharedMem,
    .GiveSharedMem = GiveSharedMem,
    .Beep = Beep,
};
