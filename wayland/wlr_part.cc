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
#include "wayland_run.h"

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

// The path's table; the seam never starts it (Open does, and names it in the run's state).
PmRun NotStarted(ERRORID*, std::string*) { return nullptr; }

using Serve = PmServe<ToplevelRun>;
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

PmRun Open(const std::string& display, ERRORID* id, std::string* message) {
  auto run = std::make_unique<ToplevelRun>();
  if (!OpenToplevels(*run, display, id, message)) return nullptr;
  run->table = &kToplevelPath;
  return run;
}

constexpr WlrPart kPart = {
    .ListGlobals = ListGlobals,
    .Open = Open,
};

}  // namespace

const WlrPart* TembrialWaylandWlrPart() { return &kPart; }
