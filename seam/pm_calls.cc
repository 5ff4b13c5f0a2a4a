// The PM and control-program operations of src/pm/pm.h, defined once for
// every backend from pm_operations.def: WinInitialize picks the backend for
// the run (opens the journal, stages the faults) and takes the run's state
// from its Start, each call is forwarded to the run's table with that state
// and then written to the journal with its arguments and result,
// WinTerminate drops the state, and the error record is served here, since
// it is one for all backends.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "backend.h"
#include "backend_choice.h"
#include "call_journal.h"
#include "error_record.h"
#include "fault_layer.h"
#include "journal.h"
#include "pm/pm.h"
#include "served_run.h"

namespace {

// The run that the seam serves: the table that its calls go to (the fault
// layer over the backend, or the unusable backend) and the state they get.
struct SeamRun {
  const PmBackend* table = nullptr;  // null between runs
  PmRun state;
  bool staged = false;   // the table is the fault layer
  bool running = false;  // between WinInitialize and WinTerminate: a second WinInitialize keeps the run
};
SeamRun g_run;

// The run, or the unusable backend's when PM is not started, so that a call
// out of order fails instead of crashing.
SeamRun& Run() {
  if (!g_run.table) g_run.table = UnusableBackend(kErrOutOfRange, "PM is not started", &g_run.state);
  return g_run;
}

// The error records handed out and not yet freed. A record is one allocation
// laid out as ERRINFO, then the array of 16-bit message offsets (one entry),
// then the zero-ended message.
std::unordered_set<PERRINFO>& Records() {
  static std::unordered_set<PERRINFO> records;
  return records;
}
constexpr std::size_t kOffsetArray = sizeof(ERRINFO);
constexpr std::size_t kMessageAt = kOffsetArray + 4;  // one USHORT offset, kept 4-byte aligned
// Offsets are 16 bits, so the message must end within 64 KiB of the record's start.
constexpr std::size_t kMaxMessage = 0xFFFF - kMessageAt - 1;

// The fault layer's state in the run, or null when no backend serves one.
PmRunState* StagedRun() { return g_run.staged ? g_run.state.get() : nullptr; }

// A record's journal form.
std::string RecordText(PERRINFO info) { return Format("{idError=%s}", JHex(info->idError).c_str()); }

// The operations, each named by its slot.
enum class PmOp {
#define PM_OPERATION(prefix, name, ...) name,
#include "pm/pm_operations.def"
};

// What the seam does around an operation besides forwarding and journaling
// it: nothing, but for the start and the end of a run.
template <PmOp op>
void BeforeCall() {}
template <PmOp op, typename R>
R AfterCall(R result) {
  return result;
}

// The first WinInitialize of a run opens the journal and picks the backend,
// with the faults staged on it; a second one keeps the run.
template <>
void BeforeCall<PmOp::Initialize>() {
  if (g_run.running) return;
  // What served calls before the start (the unusable backend) goes first.
  g_run = SeamRun();
  g_run.running = true;
  ClearPmError();
  ERRORID id = 0;
  std::string message;
  const char* journal = std::getenv("PMSIM_JOURNAL");
  const PmBackend* chosen = nullptr;
  StagedFaults faults;
  // The journal comes first, so that a run whose journal cannot be written changes nothing.
  bool journalUnusable =
      journal && *journal && !OpenJournal(journal, &message);
  if (journalUnusable) id = kErrDesktopFile;
  else chosen = ChooseBackend(&id, &message);
  if (chosen && !ReadEnvironmentFaults(&faults, &id, &message)) chosen = nullptr;
  PmRun state = chosen ? chosen->Start.call(&id, &message) : nullptr;
  if (state) {
    // A backend that handed the run to another says whose table serves it.
    const PmBackend* serving = state->table ? state->table : chosen;
    g_run.table = StageFaults(serving, std::move(state), std::move(faults), &g_run.state);
    g_run.staged = true;
  } else {
    g_run.table = UnusableBackend(id, message, &g_run.state);
  }
}

// WinTerminate closes the journal, after its own line.
template <>
BOOL AfterCall<PmOp::Terminate>(BOOL ok) {
  // A journal that lost lines fails the end of the run like a failed save
  // does; a failed save is the graver loss and keeps its own error.
  std::string journalFault;
  if (!CloseJournal(&journalFault) && ok) {
    RecordPmError(kErrDesktopFile, journalFault);
    ok = FALSE;
  }
  // The run's state goes; the last error survives the run, so that a caller can still ask for it.
  g_run = SeamRun();
  return ok;
}

}  // namespace

#define PM_OPERATION(prefix, name, type, shown, refusal, window, message, ...)                            \
  type prefix##name(PM_PARAMETERS(__VA_ARGS__)) {                                                        \
    BeforeCall<PmOp::name>();                                                                            \
    SeamRun& run = Run();                                                                                \
    type result = run.table->name.call(*run.state, PM_ARGUMENTS(__VA_ARGS__));                           \
    Journal([&] { return CallLine(#prefix #name, {PM_SHOWN(__VA_ARGS__)}, Journal##shown(result, result)); }); \
    return AfterCall<PmOp::name>(result);                                                                \
  }
#include "pm/pm_operations.def"

PERRINFO WinGetErrorInfo(HAB hab) {
  // The anchor block is not looked at: the menu operations pass 0 and get the same record.
  PERRINFO info = nullptr;
  ERRORID id = 0;
  std::string message;
  bool faulted = SeamCallFails(StagedRun(), "WinGetErrorInfo");
  if (!faulted && PeekPmError(&id, &message)) {
    std::size_t len = std::min(message.size(), kMaxMessage);
    auto* block = static_cast<unsigned char*>(std::calloc(1, kMessageAt + len + 1));
    if (block) {
      info = reinterpret_cast<PERRINFO>(block);
      info->cbFixedErrInfo = sizeof(ERRINFO);
      info->idError = id;
      info->cDetailLevel = 1;
      info->offaoffszMsg = kOffsetArray;
      info->offBinaryData = 0;
      USHORT offset = (USHORT)kMessageAt;
      std::memcpy(block + kOffsetArray, &offset, sizeof offset);
      std::memcpy(block + kMessageAt, message.data(), len);
      Records().insert(info);
      ClearPmError();
    }
  }
  Journal([&] { return Format("WinGetErrorInfo(%s) = %s", JHex(hab).c_str(), info ? RecordText(info).c_str() : "NULL"); });
  return info;
}

BOOL WinFreeErrorInfo(PERRINFO perrinfo) {
  bool known = perrinfo && Records().count(perrinfo);
  std::string shown = known ? RecordText(perrinfo) : perrinfo ? JHex((std::uintptr_t)perrinfo) : "NULL";
  BOOL ok = FALSE;
  if (known) {
    Records().erase(perrinfo);
    std::free(perrinfo);
    // A staged failure is reported, but the record is released all the same.
    bool faulted = SeamCallFails(StagedRun(), "WinFreeErrorInfo");
    ok = faulted ? FALSE : TRUE;
  } else {
    RecordOutOfRange();
  }
  Journal([&] { return Format("WinFreeErrorInfo(%s) = %s", shown.c_str(), ok ? "1" : "0"); });
  return ok;
}

const PmBackend* ServingBackend(PmRunState** run) {
  *run = nullptr;
  return g_run.staged ? StagedBackend(*g_run.state, run) : nullptr;
}
