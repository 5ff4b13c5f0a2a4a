// The fault layer's table: each operation of pm_operations.def, refused as
// its entry says when a staged fault matches, else forwarded.
#include "fault_layer.h"

#include <cstdlib>
#include <type_traits>

#include "error_record.h"

namespace {

// The run's backend and the faults staged on it from TEMBRIAL_FAULTS.
const PmBackend* g_inner = nullptr;
StagedFaults g_faults;
// Between the run's first WinInitialize and its WinTerminate.
bool g_started = false;

// The fault that the call matches now, the backend's own faults first.
StagedFault* Match(const char* call, ULONG window, const StagedCall& detail) {
  StagedFaults* lists[] = {g_inner->Faults ? g_inner->Faults() : nullptr, &g_faults};
  return MatchStagedFault(lists, 2, call, window, detail);
}

// Whether a PM call is refused: the backend is not ready for it, or a fault
// matches (its error recorded).
bool Refuses(const char* call, ULONG window, const StagedCall& detail) {
  if (g_inner->Prepare && !g_inner->Prepare(call, detail.hasMsg, detail.msg)) return true;
  if (StagedFault* f = Match(call, window, detail); f && !f->passes) {
    RecordPmError(f->error, f->message);
    return true;
  }
  return false;
}

// The refusals of pm_operations.def: each gets the call's name, its fault
// window and what else a fault may match of it (StagedCall), the backend's function and the arguments.
template <typename R, typename... A>
R RefusedFail(const char* call, ULONG window, const StagedCall& detail, R (*inner)(A...), std::type_identity_t<A>... args) {
  if (Refuses(call, window, detail)) return R{};
  return inner(args...);
}

LONG RefusedFailText(const char* call, ULONG window, const StagedCall& detail, LONG (*inner)(HWND, LONG, PCH), HWND hwnd,
                     LONG cchBufferMax, PCH pchBuffer) {
  if (Refuses(call, window, detail)) {
    if (pchBuffer && cchBufferMax > 0) pchBuffer[0] = '\0';
    return 0;
  }
  return inner(hwnd, cchBufferMax, pchBuffer);
}

template <typename R, typename... A>
R RefusedServed(const char* call, ULONG window, const StagedCall& detail, R (*inner)(A...), std::type_identity_t<A>... args) {
  Refuses(call, window, detail);
  return inner(args...);
}

template <typename R, typename... A>
R RefusedEnds(const char* call, ULONG window, const StagedCall& detail, R (*inner)(A...), std::type_identity_t<A>... args) {
  bool refused = Refuses(call, window, detail);
  R result = inner(args...);
  // The staging lasts one run: what TEMBRIAL_FAULTS staged ends with it.
  g_started = false;
  g_faults.clear();
  return refused ? R{} : result;
}

template <typename R, typename... A>
R RefusedStarts(const char* call, ULONG window, const StagedCall& detail, R (*inner)(A...), std::type_identity_t<A>... args) {
  // A second start within the run keeps the running one, and is not staged.
  bool refused = !g_started && Refuses(call, window, detail);
  g_started = true;
  R result = inner(args...);
  return refused ? R{} : result;
}

template <typename... A>
APIRET RefusedRc(const char* call, ULONG window, const StagedCall& detail, APIRET (*inner)(A...),
                 std::type_identity_t<A>... args) {
  StagedFault* f = Match(call, window, detail);
  if (f && !f->passes && f->rc) return f->rc;
  return inner(args...);
}

// The layer's own functions, one for each operation.
#define PM_OPERATION(prefix, name, result, shown, refusal, window, message, ...)                              \
  result Layer##name(PM_PARAMETERS(__VA_ARGS__)) {                                                           \
    return Refused##refusal(#prefix #name, (window), StagedCall{PM_FAULT_DETAIL_##message}, g_inner->name.call, \
                            PM_ARGUMENTS(__VA_ARGS__));                                                      \
  }
#include "pm/pm_operations.def"

bool LayerStart(ERRORID* id, std::string* message) { return g_inner->Start.call(id, message); }

const PmBackend kLayer = {
    .name = "faults",
    .Start = LayerStart,
#define PM_OPERATION(prefix, name, ...) .name = Layer##name,
#include "pm/pm_operations.def"
};

}  // namespace

bool ReadEnvironmentFaults(StagedFaults* faults, ERRORID* id, std::string* message) {
  faults->clear();
  const char* path = std::getenv("TEMBRIAL_FAULTS");
  if (!path || !*path || ReadFaultsFile(path, faults, message)) return true;
  *id = kErrDesktopFile;
  return false;
}

const PmBackend* StageFaults(const PmBackend* inner, StagedFaults faults) {
  g_inner = inner;
  g_faults = std::move(faults);
  g_started = false;
  return &kLayer;
}

void UnstageFaults() {
  g_inner = nullptr;
  g_faults.clear();
  g_started = false;
}

const PmBackend* StagedBackend() { return g_inner; }

bool SeamCallFails(const char* call) { return g_inner && Refuses(call, 0, StagedCall()); }
