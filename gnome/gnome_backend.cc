// The GNOME backend's table: a run on the windows of the GNOME Shell on the
// session bus, through TEMBRIAL's extension in it. Start finds the shell and
// takes the extension's List; a shell without the extension hands the run to
// the X11 backend (its Xwayland's programs only, said on a terminal) where
// DISPLAY is set and no backend was named (that run is the X11 backend's,
// with its state and table). The run's state is gnome_run.h's.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "backend.h"
#include "backend_registry.h"
#include "error_record.h"
#include "gnome_errors.h"
#include "gnome_ops.h"
#include "gnome_run.h"
#include "session_bus.h"
#include "window_menu.h"
#include "xwayland_link.h"

namespace {

// The variable's value, or null when it is unset or empty.
const char* Setting(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

// The link's bus and the answer it kept go (the bus after the link, which forgets it).
void EndLink(ShellLink* link) {
  linuxmenu::MenuReads reads = link->reads;
  ShellForget(link);
  linuxmenu::EndMenuReads(reads);
}

PmRun GnomeStart(ERRORID* id, std::string* message) {
  auto run = std::make_unique<GnomeRun>();
  if (!ShellFind(&run->link, id, message)) return nullptr;
  bool noExtension = false;
  if (ShellList(&run->link, &run->desktop, &noExtension, id, message)) return run;
  const PmBackend* x11 = noExtension && !Setting("TEMBRIAL_BACKEND") && Setting("DISPLAY") ? FindPmBackend("x11") : nullptr;
  if (!x11) return nullptr;
  std::string without = *message;
  run.reset();
  // The X11 backend serves the run whole, its end included; the next run starts here again.
  PmRun x11Run = x11->Start.call(id, message);
  if (!x11Run) {
    *id = kErrGnomeNoExtension;
    *message = without + "; DISPLAY: " + *message;
    return nullptr;
  }
  if (!x11Run->table) x11Run->table = x11;
  // Said where a person reads it; a script's output stays as it is.
  if (isatty(2)) std::fprintf(stderr, "tembrial: %s; acting on X11 programs through Xwayland\n", without.c_str());
  return x11Run;
}

}  // namespace

GnomeRun::~GnomeRun() {
  CloseXwaylandLink(xlink);
  EndLink(&link);
  FreePlainBlocks(&blocks);
}

HAB GnomeInitialize(GnomeRun&, ULONG) { return kAnchorBlock; }

// Gives back what the run took (the Xwayland connection first, whose changes the server takes then).
BOOL GnomeTerminate(GnomeRun& run, HAB) {
  CloseXwaylandLink(run.xlink);
  EndLink(&run.link);
  return TRUE;
}

HMQ GnomeCreateMsgQueue(GnomeRun& run, HAB, LONG) {
  run.queueAlive = true;
  return kMessageQueue;
}

BOOL GnomeDestroyMsgQueue(GnomeRun& run, HMQ hmq) {
  if (hmq != kMessageQueue || !run.queueAlive) {
    RecordOutOfRange();
    return FALSE;
  }
  run.queueAlive = false;
  return TRUE;
}

APIRET GnomeAllocSharedMem(GnomeRun& run, PPVOID ppb, PCSZ, ULONG cb, ULONG flag) {
  return AllocPlainBlock(&run.blocks, ppb, cb, flag);
}

APIRET GnomeGiveSharedMem(GnomeRun&, PVOID, PID, ULONG) { return NO_ERROR; }

// The shell has no speaker to sound for TEMBRIAL; the program ignores the result.
APIRET GnomeBeep(GnomeRun&, ULONG, ULONG) { return NO_ERROR; }

namespace {

using Serve = PmServe<GnomeRun>;

const PmBackend kGnomeBackend = {
    .name = "gnome",
    .Refusals = Serve::Op<GnomeKnownRefusals>,
    .Start = GnomeStart,
#define PM_OPERATION(prefix, name, ...) .name = Serve::Op<Gnome##name>,
#include "pm/pm_operations.def"
};

[[maybe_unused]] const bool kRegistered = RegisterPmBackend(&kGnomeBackend);

}  // namespace
