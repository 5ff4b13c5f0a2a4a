// The Wayland backend's libwayland part's table (wlr_part.h).
#include "wlr_part.h"

#include "toplevel_ops.h"
#include "toplevel_refusals.h"
#include "toplevel_session.h"
#include "window_enumeration.h"

namespace {

constexpr WlrPart kPart = {
    .Open = OpenToplevels,
    .Finish = FinishToplevels,
    .Close = CloseToplevels,
    .ForgetRun = ToplevelForgetRun,
    .BeginEnumWindows = ToplevelBeginEnumWindows,
    .GetNextWindow = NextInEnumeration,
    .EndEnumWindows = EndEnumeration,
    .QueryWindowText = ToplevelQueryWindowText,
    .QueryWindow = ToplevelQueryWindow,
    .QueryWindowPos = ToplevelQueryWindowPos,
    .WindowFromID = ToplevelWindowFromID,
    .QueryWindowProcess = ToplevelQueryWindowProcess,
    .SetWindowPos = ToplevelSetWindowPos,
    .SetWindowText = ToplevelSetWindowText,
    .SetActiveWindow = ToplevelSetActiveWindow,
    .SetSysModalWindow = ToplevelSetSysModalWindow,
    .InvalidateRect = ToplevelInvalidateRect,
    .FlashWindow = ToplevelFlashWindow,
    .PostMsg = ToplevelPostMsg,
    .Refusals = ToplevelKnownRefusals,
};

}  // namespace

const WlrPart* TembrialWaylandWlrPart() { return &kPart; }
