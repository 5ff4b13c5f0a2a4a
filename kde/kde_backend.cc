// The KDE backend's table: a run on the windows of the KWin that the session
// bus offers. Start connects, has KWin run the run's script and takes its
// report; WinTerminate ends the script in KWin and closes the connection,
// so that a process can run again.
#include <cstdlib>
#include <vector>

#include "backend.h"
#include "error_record.h"
#include "kde_errors.h"
#include "kde_ops.h"
#include "kwin_link.h"

namespace {

std::vector<void*> g_blocks;
bool g_queueAlive = false;

void FreeBlocks() {
  for (void* p : g_blocks) std::free(p);
  g_blocks.clear();
}

bool Start(ERRORID* id, std::string* message) {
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

HAB Initialize(ULONG) { return kAnchorBlock; }

BOOL Terminate(HAB) {
  KwinDisconnect();
  KdeForgetDesktop();
  FreeBlocks();
  g_queueAlive = false;
  return TRUE;
}

HMQ CreateMsgQueue(HAB, LONG) {
  g_queueAlive = true;
  return kMessageQueue;
}

BOOL DestroyMsgQueue(HMQ hmq) {
  if (hmq != kMessageQueue || !g_queueAlive) {
    RecordOutOfRange();
    return FALSE;
  }
  g_queueAlive = false;
  return TRUE;
}

// Plain memory: no menu owner ever writes into it on KWin.
APIRET AllocSharedMem(PPVOID ppb, PCSZ, ULONG cb, ULONG) {
  constexpr APIRET kErrorNotEnoughMemory = 8;
  void* p = std::calloc(cb ? cb : 1, 1);
  if (!p) return kErrorNotEnoughMemory;
  g_blocks.push_back(p);
  *ppb = p;
  return NO_ERROR;
}

APIRET GiveSharedMem(PVOID, PID, ULONG) { return NO_ERROR; }

// KWin has no speaker to sound; the program ignores the result.
APIRET Beep(ULONG, ULONG) { return NO_ERROR; }

const PmBackend kKdeBackend = {
    "kde",
    Start,
    nullptr,
    Initialize,
    Terminate,
    CreateMsgQueue,
    DestroyMsgQueue,
    KdeBeginEnumWindows,
    KdeGetNextWindow,
    KdeEndEnumWindows,
    KdeQueryWindowText,
    KdeQueryWindow,
    KdeQueryWindowPos,
    KdeWindowFromID,
    KdeQueryWindowProcess,
    KdeSetWindowPos,
    KdeSetWindowText,
    KdeSetActiveWindow,
    KdeSetSysModalWindow,
    KdeSetSysValue,
    KdeInvalidateRect,
    KdeFlashWindow,
    KdePostMsg,
    KdeSendMsg,
    KdeMessageBox,
    AllocSharedMem,
    GiveSharedMem,
    Beep,
};

}  // namespace

const PmBackend* KdeBackend() { return &kKdeBackend; }

bool KdeOffersScripting() {
  ERRORID id = 0;
  std::string message;
  // The connection stays open for the run's Start.
  return KwinConnect(true, &id, &message);
}
