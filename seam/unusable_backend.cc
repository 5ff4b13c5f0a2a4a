// The backend of a run whose own backend could not start: every PM call
// records the start error and fails, as PM does after a failed start, so the
// run driver's first check reports it and the program ends with exit 200.
// The anchor block and the queue are still handed out (the queue's failure is
// told by the error record alone); the control-program calls fail plainly.
#include <string>

#include "backend_choice.h"
#include "error_record.h"

namespace {

ERRORID g_id = 0;
std::string g_message;

// Records the start error; every operation begins with it.
void Fail() { RecordPmError(g_id, g_message); }

constexpr APIRET kErrorNotEnoughMemory = 8;
constexpr APIRET kErrorInvalidProcId = 303;

bool Start(ERRORID*, std::string*) { return true; }
HAB Initialize(ULONG) { return kAnchorBlock; }
BOOL Terminate(HAB) { Fail(); return FALSE; }
HMQ CreateMsgQueue(HAB, LONG) { Fail(); return kMessageQueue; }
BOOL DestroyMsgQueue(HMQ) { Fail(); return FALSE; }
HENUM BeginEnumWindows(HWND) { Fail(); return 0; }
HWND GetNextWindow(HENUM) { Fail(); return 0; }
BOOL EndEnumWindows(HENUM) { Fail(); return FALSE; }
LONG QueryWindowText(HWND, LONG cch, PCH buffer) {
  if (buffer && cch > 0) buffer[0] = '\0';
  Fail();
  return 0;
}
HWND QueryWindow(HWND, LONG) { Fail(); return 0; }
BOOL QueryWindowPos(HWND, PSWP) { Fail(); return FALSE; }
HWND WindowFromID(HWND, ULONG) { Fail(); return 0; }
BOOL QueryWindowProcess(HWND, PPID, PTID) { Fail(); return FALSE; }
BOOL SetWindowPos(HWND, HWND, LONG, LONG, LONG, LONG, ULONG) { Fail(); return FALSE; }
BOOL SetWindowText(HWND, PCSZ) { Fail(); return FALSE; }
BOOL SetActiveWindow(HWND, HWND) { Fail(); return FALSE; }
BOOL SetSysModalWindow(HWND, HWND) { Fail(); return FALSE; }
BOOL SetSysValue(HWND, LONG, LONG) { Fail(); return FALSE; }
BOOL InvalidateRect(HWND, const RECTL*, BOOL) { Fail(); return FALSE; }
BOOL FlashWindow(HWND, BOOL) { Fail(); return FALSE; }
BOOL PostMsg(HWND, ULONG, MPARAM, MPARAM) { Fail(); return FALSE; }
MRESULT SendMsg(HWND, ULONG, MPARAM, MPARAM) { Fail(); return nullptr; }
ULONG MessageBox(HWND, HWND, PCSZ, PCSZ, ULONG, ULONG) { Fail(); return 0; }
APIRET AllocSharedMem(PPVOID ppb, PCSZ, ULONG, ULONG) {
  if (ppb) *ppb = nullptr;
  return kErrorNotEnoughMemory;
}
APIRET GiveSharedMem(PVOID, PID, ULONG) { return kErrorInvalidProcId; }
APIRET Beep(ULONG, ULONG) { return 0; }

}  // namespace

const PmBackend* UnusableBackend(ERRORID id, const std::string& message) {
  g_id = id;
  g_message = message;
  static const PmBackend table = {
      "unusable",      Start,           nullptr,         Initialize,       Terminate,       CreateMsgQueue,
      DestroyMsgQueue, BeginEnumWindows, GetNextWindow,  EndEnumWindows,   QueryWindowText, QueryWindow,
      QueryWindowPos,  WindowFromID,    QueryWindowProcess, SetWindowPos,  SetWindowText,   SetActiveWindow,
      SetSysModalWindow, SetSysValue,   InvalidateRect,  FlashWindow,      PostMsg,         SendMsg,
      MessageBox,      AllocSharedMem,  GiveSharedMem,   Beep,
  };
  return &table;
}
