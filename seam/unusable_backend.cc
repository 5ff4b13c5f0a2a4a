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

// The run's state: the start error that every PM call records.
struct UnusableRun : PmRunState {
  ERRORID id = 0;
  std::string message;
};

// Records the start error; every PM operation begins with it.
void Fail(UnusableRun& run) { RecordPmError(run.id, run.message); }

constexpr APIRET kErrorNotEnoughMemory = 8;
constexpr APIRET kErrorInvalidProcId = 303;

// The answers by the refusals of pm_operations.def.
template <typename R, typename... A>
R UnusableFail(UnusableRun& run, A...) {
  Fail(run);
  return R{};
}
template <typename R>
R UnusableFailText(UnusableRun& run, HWND, LONG cchBufferMax, PCH pchBuffer) {
  if (pchBuffer && cchBufferMax > 0) pchBuffer[0] = '\0';
  Fail(run);
  return 0;
}
template <typename R, typename... A>
R UnusableEnds(UnusableRun& run, A...) {
  Fail(run);
  return FALSE;
}
// The queue is handed out; the start is not refused: the first check after it is.
template <typename R, typename... A>
R UnusableServed(UnusableRun& run, A...) {
  Fail(run);
  return kMessageQueue;
}
template <typename R, typename... A>
R UnusableStarts(UnusableRun&, A...) {
  return kAnchorBlock;
}
// The control-program calls, each with its own plain failure.
template <typename R>
R UnusableRc(UnusableRun&, PPVOID ppb, PCSZ, ULONG, ULONG) {
  if (ppb) *ppb = nullptr;
  return kErrorNotEnoughMemory;
}
template <typename R>
R UnusableRc(UnusableRun&, PVOID, PID, ULONG) {
  return kErrorInvalidProcId;
}
template <typename R>
R UnusableRc(UnusableRun&, ULONG, ULONG) {
  return 0;
}

// The seam makes the state itself (UnusableBackend), with the error.
PmRun Start(ERRORID*, std::string*) { return std::make_unique<UnusableRun>(); }

#define PM_OPERATION(prefix, name, result, shown, refusal, window, message, ...) \
  result name(UnusableRun& run, PM_PARAMETERS(__VA_ARGS__)) {                  \
    return Unusable##refusal<result>(run, PM_ARGUMENTS(__VA_ARGS__));           \
  }
#include "pm/pm_operations.def"

using Serve = PmServe<UnusableRun>;
const PmBackend kUnusable = {
    .name = "unusable",
    .Start = Start,
#define PM_OPERATION(prefix, name, ...) .name = Serve::Op<name>,
#include "pm/pm_operations.def"
};

}  // namespace

const PmBackend* UnusableBackend(ERRORID id, const std::string& message, PmRun* run) {
  auto state = std::make_unique<UnusableRun>();
  state->id = id;
  state->message = message;
  *run = std::move(state);
  return &kUnusable;
}
