// The KDE backend's table: a run on the windows of the KWin that the session
// bus offers. Start connects, has KWin run the run's script and takes its
// report into the run's state (kde_run.h); WinTerminate ends the script in
// KWin and closes the connections.
#include <cstdlib>

#include "backend.h"
#include "backend_registry.h"
#include "error_record.h"
#include "kde_errors.h"
#include "kde_ops.h"
#include "kde_refusals.h"
#include "kde_run.h"
#include "kwin_link.h"
#include "shared_blocks.h"

namespace {

// The connection that a claim opened (a Wayland session's question whether
// KWin is there), kept for the Start of the run that the claim wins, which
// takes it: a claim asks, and the run that it starts follows at once.
std::unique_ptr<KwinLink> g_claimed;

PmRun KdeStart(ERRORID* id, std::string* message) {
  auto run = std::make_unique<KdeRun>();
  if (g_claimed) run->link = std::move(g_claimed);
  std::string report, reason;
  if (!KwinConnect(*run->link, false, id, message) || !KwinStartScript(*run->link, &report, id, message)) {
    KwinDisconnect(*run->link);
    return nullptr;
  }
  if (!KdeTakeReport(*run, report, &reason)) {
    *id = kErrKdeScriptFailed;
    *message = std::string(KdeErrorMessage(kErrKdeScriptFailed)) + " (" + reason + ")";
    KwinDisconnect(*run->link);
    return nullptr;
  }
  return run;
}

HAB KdeInitialize(KdeRun&, ULONG) { return kAnchorBlock; }

BOOL KdeTerminate(KdeRun& run, HAB) {
  KwinDisconnect(*run.link);
  CloseKwinXwayland(run.xlink);
  return TRUE;
}

HMQ KdeCreateMsgQueue(KdeRun& run, HAB, LONG) {
  run.queueAlive = true;
  return kMessageQueue;
}

BOOL KdeDestroyMsgQueue(KdeRun& run, HMQ hmq) {
  if (hmq != kMessageQueue || !run.queueAlive) {
    RecordOutOfRange();
    return FALSE;
  }
  run.queueAlive = false;
  return TRUE;
}

APIRET KdeAllocSharedMem(KdeRun& run, PPVOID ppb, PCSZ, ULONG cb, ULONG flag) {
  return AllocPlainBlock(&run.blocks, ppb, cb, flag);
}

APIRET KdeGiveSharedMem(KdeRun&, PVOID, PID, ULONG) { return NO_ERROR; }

// KWin has no speaker to sound; the program ignores the result.
APIRET KdeBeep(KdeRun&, ULONG, ULONG) { return NO_ERROR; }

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
  if (!g_claimed) g_claimed = std::make_unique<KwinLink>();
  return KwinConnect(*g_claimed, true, &id, &message) ? PmClaim::kNative : PmClaim::kNone;
}

using Serve = PmServe<KdeRun>;

const PmBackend kKdeBackend = {
    .name = "kde",
    .Claims = Claims,
    .Refusals = Serve::Op<KdeKnownRefusals>,
    .Start = KdeStart,
#define PM_OPERATION(prefix, name, ...) .name = Serve::Op<Kde##name>,
#include "pm/pm_operations.def"
};

[[maybe_unused]] const bool kRegistered = RegisterPmBackend(&kKdeBackend);

}  // namespace

KdeRun::~KdeRun() {
  KwinDisconnect(*link);
  FreePlainBlocks(&blocks);
}
