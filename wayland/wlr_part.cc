// The Wayland backend's libwayland part's table (wlr_part.h).
#include "wlr_part.h"

#include "toplevel_ops.h"
#include "toplevel_refusals.h"
#include "toplevel_session.h"
#include "wayland_run.h"

namespace {

// The path's table; the seam never starts it (Open does, and names it in the run's state).
PmRun NotStarted(ERRORID*, std::string*) { return nullptr; }

using Serve = PmServe<ToplevelRun>;
// The Wayland functions listed here take a WaylandRun, the base of ToplevelRun, and so fit beside
// the path's own operations. Designated initializers must follow the order in which PmBackend
// declares its members, so a new entry goes in at its declared place.
const PmBackend kToplevelPath = {
    .name = "wayland",
    .Refusals = Serve::Op<ToplevelKnownRefusals>,
    .Start = NotStarted,
    .Initialize = Serve::Op<WaylandInitialize>,
    .Terminate = Serve::Op<ToplevelTerminate>,
    .CreateMsgQueue = Serve::Op<WaylandCreateMsgQueue>,
    .DestroyMsgQueue = Serve::Op<WaylandDestroyMsgQueue>,
    .BeginEnumWindows = Serve::Op<ToplevelBeginEnumWindows>,
    .GetNextWindow = Serve::Op<WaylandGetNextWindow>,
    .EndEnumWindows = Serve::Op<WaylandEndEnumWindows>,
    .QueryWindowText = Serve::Op<ToplevelQueryWindowText>,
    .QueryWindow = Serve::Op<ToplevelQueryWindow>,
    .QueryWindowPos = Serve::Op<ToplevelQueryWindowPos>,
    .WindowFromID = Serve::Op<ToplevelWindowFromID>,
    .QueryWindowProcess = Serve::Op<ToplevelQueryWindowProcess>,
    .SetWindowPos = Serve::Op<ToplevelSetWindowPos>,
    .SetWindowText = Serve::Op<ToplevelSetWindowText>,
    .SetActiveWindow = Serve::Op<ToplevelSetActiveWindow>,
    .SetSysModalWindow = Serve::Op<ToplevelSetSysModalWindow>,
    .SetSysValue = Serve::Op<WaylandSetSysValue>,
    .InvalidateRect = Serve::Op<ToplevelInvalidateRect>,
    .FlashWindow = Serve::Op<ToplevelFlashWindow>,
    .PostMsg = Serve::Op<ToplevelPostMsg>,
    .SendMsg = Serve::Op<WaylandSendMsg>,
    .MessageBox = Serve::Op<ToplevelMessageBox>,
    .AllocSharedMem = Serve::Op<WaylandAllocSharedMem>,
    .GiveSharedMem = Serve::Op<WaylandGiveSharedMem>,
    .Beep = Serve::Op<WaylandBeep>,
};

// On failure the run made here is destroyed on return, and the caller gets null with the id and
// message that OpenToplevels was handed to fill.
PmRun Open(const std::string& display, ERRORID* id, std::string* message) {
  auto run = std::make_unique<ToplevelRun>();
  if (!OpenToplevels(*run, display, id, message)) return nullptr;
  // Set only once the connection stands. NotStarted always returns null, so a run gets this table
  // only here; the table is static and the run does not own it.
  run->table = &kToplevelPath;
  return run;
}

constexpr WlrPart kPart = {
    .Open = Open,
};

}  // namespace

// The module build looks this function up with dlsym under its exact name, so a rename must also
// change the string in wlr_part_load.cc. The result points to static data that the caller must not
// free.
const WlrPart* TembrialWaylandWlrPart() { return &kPart; }
