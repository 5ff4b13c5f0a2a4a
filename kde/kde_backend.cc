// The KDE backend's table: a run on the windows of the KWin that the session
// bus offers. Start connects, has KWin run the run's script and takes its
// report; WinTerminate ends the script in KWin and closes the connection,
// so that a process can run again.
#include <cstdlib>

#include "backend.h"
#include "backend_registry.h"
#include "error_record.h"
#include "kde_errors.h"
#include "kde_ops.h"
#include "kwin_link.h"
#include "shared_blocks.h"
#include "stateless_backend.h"

namespace {

// The shared-memory blocks of the run: plain memory, since no menu owner ever writes into it on KWin.
SharedBlocks g_blocks;
bool g_queueAlive = false;

bool KdeStart(ERRORID* id, std::string* message) {
  KdeForgetDesktop();
  std::string report, reason;
  if (!KwinConnect(false, id, message) || !KwinStartScript(&report, id, message)) {
    KwinDisconnect();
    return false;
  }
  if (!KdeTakeReport(report, &reason)) {
    *id = kErrKdeScriptFailed;
    *message = std::string(KdeErrorMessage(kErrKdeScriptFailed)) + " (" + reason + ")";
    KwinDisconnect();
    return false;
  }
  return true;
}

HAB KdeInitialize(ULONG) { return kAnchorBlock; }

BOOL KdeTerminate(HAB) {
  KwinDisconnect();
  KdeForgetDesktop();
  FreePlainBlocks(&g_blocks);
  g_queueAlive = false;
  return TRUE;
}

HMQ KdeCreateMsgQueue(HAB, LONG) {
  g_queueAlive = true;
  return kMessageQueue;
}

BOOL KdeDestroyMsgQueue(HMQ hmq) {
  if (hmq != kMessageQueue || !g_queueAlive) {
    RecordOutOfRange();
    return FALSE;
  }
  g_queueAlive = false;
  return TRUE;
}

APIRET KdeAllocSharedMem(PPVOID ppb, PCSZ, ULONG cb, ULONG flag) { return AllocPlainBlock(&g_blocks, ppb, cb, flag); }

APIRET KdeGiveSharedMem(PVOID, PID, ULONG) { return NO_ERROR; }

// KWin has no speaker to sound; the program ignores the result.
APIRET KdeBeep(ULONG, ULONG) { return NO_ERROR; }

// A Wayland session whose compositor is KWin: its scripting sees every
// window, Xwayland's too. KDE registers before X11, so that its claim wins
// over DISPLAY's equal one. A run that names its backend asks no bus. The
// program asks it through program/kde_claim.cc, which loads this module for
// a Wayland session only.
PmClaim Claims() {
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* named = std::getenv("TEMBRIAL_BACKEND");
  if (!wayland || !*wayland || (named && *named)) return PmClaim::kNone;
  ERRORID id = 0;
  std::string message;
  // The connection stays open for the run's Start.
  return KwinConnect(true, &id, &message) ? PmClaim::kNative : PmClaim::kNone;
}

const PmBackend kKdeBackend = {
    .name = "kde",
    .Claims = Claims,
    .Start = PmStatelessStart<KdeStart>,
#define PM_OPERATION(prefix, name, ...) .name = PmStateless<Kde##name>,
#include "pm/pm_operations.def"
};

[[maybe_unused]] const bool kRegistered = RegisterPmBackend(&kKdeBackend);

}  // namespace

