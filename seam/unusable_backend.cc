// The backend of a run whose own backend could not start: every PM call
// records the start error and fails, as PM does after a failed start, so the
// run driver's first check reports it and the program ends with exit 200.
// The anchor block and the queue are still handed out (the queue's failure is
// told by the error record alone); the control-program calls fail plainly.
#include <string>
#include <type_traits>

#include "backend_choice.h"
#include "error_record.h"

namespace {

ERRORID g_id = 0;
std::string g_message;

// Records the start error; every PM operation begins with it.
void Fail() { RecordPmError(g_id, g_message); }

constexpr APIRET kErrorNotEnoughMemory = 8;
constexpr APIRET kErrorInvalidProcId = 303;

// The answers by the refusals of pm_operations.def.
template <typename R, typename... A>
R UnusableFail(A...) {
  Fail();
  return R{};
}
template <typename R>
R UnusableFailText(HWND, LONG cchBufferMax, PCH pchBuffer) {
  if (pchBuffer && cchBufferMax > 0) pchBuffer[0] = '\0';
  Fail();
  return 0;
}
template <typename R, typename... A>
R UnusableEnds(A...) {
  Fail();
  return FALSE;
}
// The queue is handed out; the start is not refused: the first check after it is.
template <typename R, typename... A>
R UnusableServed(A...) {
  Fail();
  return kMessageQueue;
}
template <typename R, typename... A>
R UnusableStarts(A...) {
  return kAnchorBlock;
}
// The control-program calls, each with its own plain failure.
template <typename R>
R UnusableRc(PPVOID ppb, PCSZ, ULONG, ULONG) {
  if (ppb) *ppb = nullptr;
  return kErrorNotEnoughMemory;
}
template <typename R>
R UnusableRc(PVOID, PID, ULONG) {
  return kErrorInvalidProcId;
}
template <typename R>
R UnusableRc(ULONG, ULONG) {
  return 0;
}

bool Start(ERRORID*, std::string*) { return true; }

#define PM_OPERATION(prefix, name, result, shown, refusal, window, message, ...) \
  result name(PM_PARAMETERS(__VA_ARGS__)) { return Unusable##refusal<result>(PM_ARGUMENTS(__VA_ARGS__)); }
#include "pm/pm_operations.def"

const PmBackend kUnusable = {
    .name = "unusable",
    .Start = Start,
#define PM_OPERATION(prefix, name, ...) .name = name,
#include "pm/pm_operations.def"
};

}  // namespace

const PmBackend* UnusableBackend(ERRORID id, const std::string& message) {
  g_id = id;
  g_message = message;
  return &kUnusable;
}
