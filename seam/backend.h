// The seam between the program and the PM backends. The program calls the
// operations of src/pm/pm.h; the seam (pm_calls.cc) defines them once: it
// picks a backend when PM starts, puts the staged faults over it
// (fault_layer.h), writes every call to the journal when one is open, and
// forwards the call to the backend's table below. A backend serves the
// operations and nothing else: it never journals a call itself (it may add a
// note line with JournalLine), it never stages a fault, and it reports
// failures through the one error record of error_record.h.
//
// A run's state is the backend's own struct, derived from PmRunState: its
// Start makes it, the seam owns it from then until WinTerminate has returned
// (and drops it then, so that its destructor gives back what the run still
// holds), and every operation gets it as its first parameter. A backend keeps
// no run state anywhere else. Its functions take its own struct, and its
// table names them through PmServe (pm_run_state.h), the one place of the cast:
//   struct SimState : PmRunState { ... };
//   BOOL SimFlashWindow(SimState& s, HWND hwnd, BOOL fFlash);
//   using Serve = PmServe<SimState>;
//   const PmBackend kTable = {..., .FlashWindow = Serve::Op<SimFlashWindow>, ...};
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "known_refusals.h"
#include "pm/pm.h"
#include "pm_run_state.h"
#include "staged_faults.h"

// One slot of a backend's table: the backend's function for one operation.
// It has no default, so that a table that leaves an operation out does not
// compile, and it takes no null: every operation is served.
template <typename Function>
struct PmSlot {
  constexpr PmSlot(Function* f) : call(f) {}
  PmSlot(std::nullptr_t) = delete;
  Function* call;
};

// How a backend claims a run, weakest first: not at all; as the backend of
// last resort (the simulation's sample desktop); as this host's own desktop
// now (X11 when DISPLAY names a display, Win32); as the desktop session
// that such a display runs inside (Wayland when WAYLAND_DISPLAY names a
// compositor, whose Xwayland DISPLAY may name); by its own settings (the
// simulation when PMSIM_DESKTOP names a desktop file), which outrank
// TEMBRIAL_BACKEND.
enum class PmClaim { kNone, kLastResort, kNative, kSession, kOwnSettings };

// The operations of one backend, with PM's signatures and meanings (pm.h).
// A table names every slot, in the order of pm_operations.def:
//   const PmBackend kTable = {.name = "sim", .Start = SimStart, .Initialize = Serve::Op<SimInitialize>, ...};
// WinGetErrorInfo and WinFreeErrorInfo have no slot: the seam serves them
// (the error record is shared).
struct PmBackend {
  const char* name = nullptr;  // the TEMBRIAL_BACKEND word: "sim", "x11", "wayland", "win32"

  // How this backend claims a run that does not name one (backend_choice.h).
  // Null: only when named, or, for a backend built as a module, as the claim
  // that the program registers for it (RegisterPmBackendModule) says.
  PmClaim (*Claims)() = nullptr;
  // Called when the backend serves a run as the last resort, nothing having
  // chosen it (the simulation tells a terminal that its sample desktop
  // serves). Null: nothing is said.
  void (*ServesUnchosen)() = nullptr;
  // Readies the backend for a PM call before the staged faults are matched
  // (the simulation takes its desktop file's lock before the first call that
  // may change the desktop, and may load the desktop again then). False, with
  // the error recorded, when the call must fail. Null: every call is ready.
  bool (*Prepare)(PmRunState& run, const char* call, bool hasMsg, ULONG msg) = nullptr;
  // The faults that the backend's own state stages (the simulation's desktop
  // file), matched before those of TEMBRIAL_FAULTS; asked at every call, as
  // the list may change within a run. Null: it stages none.
  StagedFaults* (*Faults)(PmRunState& run) = nullptr;
  // What the backend knows beyond PM's questions, for a capture: the calls
  // that it would refuse on these windows of the run or on any window, for
  // what they are (appended in the order of known_refusals.h), and the
  // windows' ids (0: none), which PM has no question for. Each only asks,
  // never changes. Null: it knows none.
  void (*Refusals)(PmRunState& run, const std::vector<HWND>& windows, std::vector<KnownRefusal>* refusals) = nullptr;
  void (*WindowIds)(PmRunState& run, const std::vector<HWND>& windows, std::vector<ULONG>* ids) = nullptr;

  // Gets the backend ready for one run, before WinInitialize is forwarded,
  // and returns the run's state. Null, with the error id and message, when it
  // cannot serve the run (a desktop file that cannot be used, no display):
  // the seam then serves the run with the unusable backend, which fails
  // every PM call with that error.
  PmSlot<PmRun(ERRORID* id, std::string* message)> Start;

  // One slot for each operation of pm_operations.def, given the run's state
  // first. Terminate ends the run: a backend that keeps state (a desktop
  // file) writes it there, and returns FALSE, with the error recorded, when
  // that failed; what the run still holds goes with its state.
#define PM_OPERATION(prefix, name, result, shown, refusal, window, message, ...) \
  PmSlot<result(PmRunState&, PM_TYPES(__VA_ARGS__))> name;
#include "pm/pm_operations.def"
};

// The handles that every backend hands out for the one anchor block and the
// one message queue of a run.
constexpr HAB kAnchorBlock = 0x00010001;
constexpr HMQ kMessageQueue = 0x00020001;
