// A backend's table written out slot by slot, as a new backend may write
// it. check_table_mistakes.cmake compiles it as it is and with one mistake
// at a time, each of which must not compile.
#include "backend.h"

namespace {

// The backend's run state, and another backend's.
struct CheckRun : PmRunState {};
struct OtherRun : PmRunState {};

PmRun Start(ERRORID*, std::string*) { return std::make_unique<CheckRun>(); }

// A function for each operation, with the run's state and its PM signature; none is called.
#define PM_OPERATION(prefix, name, type, shown, refusal, window, message, ...) \
  type name(CheckRun&, PM_PARAMETERS(__VA_ARGS__)) { return type{}; }
#include "pm/pm_operations.def"
// One of another backend's, which takes that backend's state.
APIRET OtherBeep(OtherRun&, ULONG, ULONG) { return 0; }

using Serve = PmServe<CheckRun>;

}  // namespace

// Seen from outside, so that the compiler checks it as a real table.
extern const PmBackend kTable = {
    .name = "check",
    .Start = Start,
    .Initialize = Serve::Op<Initialize>,
    .Terminate = Serve::Op<Terminate>,
    .CreateMsgQueue = Serve::Op<CreateMsgQueue>,
    .DestroyMsgQueue = Serve::Op<DestroyMsgQueue>,
    .BeginEnumWindows = Serve::Op<BeginEnumWindows>,
    .GetNextWindow = Serve::Op<GetNextWindow>,
    .EndEnumWindows = Serve::Op<EndEnumWindows>,
    .QueryWindowText = Serve::Op<QueryWindowText>,
    .QueryWindow = Serve::Op<QueryWindow>,
    .QueryWindowPos = Serve::Op<QueryWindowPos>,
    .WindowFromID = Serve::Op<WindowFromID>,
    .QueryWindowProcess = Serve::Op<QueryWindowProcess>,
    .SetWindowPos = Serve::Op<SetWindowPos>,
    .SetWindowText = Serve::Op<SetWindowText>,
    .SetActiveWindow = Serve::Op<SetActiveWindow>,
    .SetSysModalWindow = Serve::Op<SetSysModalWindow>,
    .SetSysValue = Serve::Op<SetSysValue>,
    .InvalidateRect = Serve::Op<InvalidateRect>,
    .FlashWindow = Serve::Op<FlashWindow>,
    .PostMsg = Serve::Op<PostMsg>,
    .SendMsg = Serve::Op<SendMsg>,
    .MessageBox = Serve::Op<MessageBox>,
    .AllocSharedMem = Serve::Op<AllocSharedMem>,
    .GiveSharedMem = Serve::Op<GiveSharedMem>,
    .Beep = Serve::Op<Beep>,
};
