// The fault layer's table: each operation of pm_operations.def, refused as
// its entry says when a staged fault matches, else forwarded.
#include "fault_layer.h"

#include <cstdlib>
#include <type_traits>

#include "error_record.h"

namespace {

// The layer's state in one run: the backend it serves the run through, with
// that backend's state, and the faults staged on it from TEMBRIAL_FAULTS.
struct LayerRun : PmRunState {
  const PmBackend* inner = nullptr;
  PmRun innerRun;
  StagedFaults faults;
  // Between the run's first WinInitialize and its WinTerminate.
  bool started = false;
};

// The fault that the call matches now, the backend's own faults first.
StagedFault* Match(LayerRun& run, const char* call, ULONG window, const StagedCall& detail) {
  StagedFaults* lists[] = {run.inner->Faults ? run.inner->Faults(*run.innerRun) : nullptr, &run.faults};
  return MatchStagedFault(lists, 2, call, window, detail);
}

// Whether a PM call is refused: the backend is not ready for it, or a fault
// matches (its error recorded).
bool Refuses(LayerRun& run, const char* call, ULONG window, const StagedCall& detail) {
  if (run.inner->Prepare && !run.inner->Prepare(*run.innerRun, call, detail.hasMsg, detail.msg)) return true;
  if (StagedFault* f = Match(run, call, window, detail); f && !f->passes) {
    RecordPmError(f->error, f->message);
    return true;
  }
  return false;
}

// The refusals of pm_operations.def: each gets the layer's state, the call's
// name, its fault window and what else a fault may match of it
// (StagedCall), the backend's function and the arguments.
template <typename R, typename... A>
R RefusedFail(LayerRun& run, const char* call, ULONG window, const StagedCall& detail, R (*inner)(PmRunState&, A...),
              std::type_identity_t<A>... args) {
  if (Refuses(run, call, window, detail)) return R{};
  return inner(*run.innerRun, args...);
}

LONG RefusedFailText(LayerRun& run, const char* call, ULONG window, const StagedCall& detail,
                     LONG (*inner)(PmRunState&, HWND, LONG, PCH), HWND hwnd, LONG cchBufferMax, PCH pchBuffer) {
  if (Refuses(run, call, window, detail)) {
    if (pchBuffer && cchBufferMax > 0) pchBuffer[0] = '\0';
    return 0;
  }
  return inner(*run.innerRun, hwnd, cchBufferMax, pchBuffer);
}

template <typename R, typename... A>
R RefusedServed(LayerRun& run, const char* call, ULONG window, const StagedCall& detail, R (*inner)(PmRunState&, A...),
                std::type_identity_t<A>... args) {
  Refuses(run, call, window, detail);
  return inner(*run.innerRun, args...);
}

// The staging lasts one run: the seam drops the layer's state, and with it
// what TEMBRIAL_FAULTS staged, once the run's end returns.
template <typename R, typename... A>
R RefusedEnds(LayerRun& run, const char* call, ULONG window, const StagedCall& detail, R (*inner)(PmRunState&, A...),
              std::type_identity_t<A>... args) {
  bool refused = Refuses(run, call, window, detail);
  R result = inner(*run.innerRun, args...);
  return refused ? R{} : result;
}

template <typename R, typename... A>
R RefusedStarts(LayerRun& run, const char* call, ULONG window, const StagedCall& detail, R (*inner)(PmRunState&, A...),
                std::type_identity_t<A>... args) {
  // A second start within the run keeps the running one, and is not staged.
  bool refused = !run.started && Refuses(run, call, window, detail);
  run.started = true;
  R result = inner(*run.innerRun, args...);
  return refused ? R{} : result;
}

template <typename... A>
APIRET RefusedRc(LayerRun& run, const char* call, ULONG window, const StagedCall& detail,
                 APIRET (*inner)(PmRunState&, A...), std::type_identity_t<A>... args) {
  StagedFault* f = Match(run, call, window, detail);
  if (f && !f->passes && f->rc) return f->rc;
  return inner(*run.innerRun, args...);
}

// The layer's own functions, one for each operation.
#define PM_OPERATION(prefix, name, result, shown, refusal, window, message, ...)                                 \
  result Layer##name(LayerRun& run, PM_PARAMETERS(__VA_ARGS__)) {                                               \
    return Refused##refusal(run, #prefix #name, (window), StagedCall{PM_FAULT_DETAIL_##message}, run.inner->name.call, \
                            PM_ARGUMENTS(__VA_ARGS__));                                                         \
  }
#include "pm/pm_operations.def"

// The seam stages the layer over a backend that started (StageFaults): the layer itself is never started.
PmRun LayerStart(ERRORID*, std::string*) { return nullptr; }

using Serve = PmServe<LayerRun>;
const PmBackend kLayer = {
    .name = "faults",
    .Start = LayerStart,
#define PM_OPERATION(prefix, name, ...) .name = Serve::Op<Layer##name>,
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

const PmBackend* StageFaults(const PmBackend* inner, PmRun innerRun, StagedFaults faults, PmRun* run) {
  auto layer = std::make_unique<LayerRun>();
  layer->inner = inner;
  layer->innerRun = std::move(innerRun);
  layer->faults = std::move(faults);
  *run = std::move(layer);
  return &kLayer;
}

const PmBackend* StagedBackend(PmRunState& run, PmRunState** innerRun) {
  LayerRun& layer = static_cast<LayerRun&>(run);
  *innerRun = layer.innerRun.get();
  return layer.inner;
}

bool SeamCallFails(PmRunState* run, const char* call) {
  return run && Refuses(static_cast<LayerRun&>(*run), call, 0, StagedCall());
}
