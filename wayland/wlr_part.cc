// The Wayland backend's libwayland part's table (wlr_part.h), and the
// listing of a compositor's globals that the probe asks of it.
#include "wlr_part.h"

#include <unistd.h>

#include <wayland-client.h>

#include <cerrno>
#include <cstring>

#include "toplevel_ops.h"
#include "toplevel_refusals.h"
#include "toplevel_session.h"
#include "wayland_roundtrip.h"
#include "window_enumeration.h"

namespace {

void Global(void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
  if (std::strcmp(interface, "zwlr_foreign_toplevel_manager_v1") == 0) *static_cast<bool*>(data) = true;
}
void GlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistryListener = {Global, GlobalRemove};

// get_registry and a bounded round trip, so that a compositor that accepts
// the connection and never answers cannot hold the run.
bool ListGlobals(int fd, bool* foreignToplevel, std::string* reason) {
  *foreignToplevel = false;
  errno = 0;
  // It closes the descriptor itself when it fails.
  wl_display* display = wl_display_connect_to_fd(fd);
  if (!display) {
    *reason = std::string("it cannot be reached (") + std::strerror(errno ? errno : EIO) + ")";
    return false;
  }
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistryListener, foreignToplevel);
  bool answered = BoundedRoundtrip(display, reason);
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  return answered;
}

constexpr WlrPart kPart = {
    .ListGlobals = ListGlobals,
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
