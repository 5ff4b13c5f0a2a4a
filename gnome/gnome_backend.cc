// The GNOME backend's table: a run on the windows of the GNOME Shell on the
// session bus, through TEMBRIAL's extension in it. Start finds the shell and
// takes the extension's List; a shell without the extension hands the run to
// the X11 backend (its Xwayland's programs only, said on a terminal) where
// DISPLAY is set and no backend was named. WinTerminate gives everything back,
// so that a process can run again.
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
#include "menu_book.h"
#include "xwayland_link.h"

namespace {

GnomeRun g_run;

// The variable's value, or null when it is unset or empty.
const char* Setting(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

bool GnomeStart(ERRORID* id, std::string* message);
extern const PmBackend kGnomeBackend;
extern PmBackend g_table;

bool GnomeStart(ERRORID* id, std::string* message) {
  g_table = kGnomeBackend;
  // What an earlier run left was given back at its end.
  g_run = GnomeRun{};
  if (g_run.link.shell.empty() && !ShellFind(&g_run.link, id, message)) return false;
  bool noExtension = false;
  if (ShellList(&g_run.link, &g_run.desktop, &noExtension, id, message)) return true;
  const PmBackend* x11 = noExtension && !Setting("TEMBRIAL_BACKEND") && Setting("DISPLAY") ? FindPmBackend("x11") : nullptr;
  if (!x11) return false;
  std::string without = *message;
  ForgetGnomeRun();
  // The X11 backend serves the run whole, its end included; the next run starts here again.
  g_table = *x11;
  g_table.name = "gnome";
  g_table.Start = GnomeStart;
  if (!x11->Start.call(id, message)) {
    *id = kErrGnomeNoExtension;
    *message = without + "; DISPLAY: " + *message;
    return false;
  }
  // Said where a person reads it; a script's output stays as it is.
  if (isatty(2)) std::fprintf(stderr, "tembrial: %s; acting on X11 programs through Xwayland\n", without.c_str());
  return true;
}

}  // namespace

GnomeRun& TheGnomeRun() { return g_run; }

void ForgetGnomeRun() {
  ShellForget(&g_run.link);
  // The book of the menus read, and the session bus with it.
  ForgetMenuBook();
  linuxmenu::EndMenuReads();
  CloseXwaylandLink();
  FreePlainBlocks(&g_run.blocks);
  g_run = GnomeRun{};
}

HAB GnomeInitialize(ULONG) { return kAnchorBlock; }

BOOL GnomeTerminate(HAB) {
  ForgetGnomeRun();
  return TRUE;
}

HMQ GnomeCreateMsgQueue(HAB, LONG) {
  g_run.queueAlive = true;
  return kMessageQueue;
}

BOOL GnomeDestroyMsgQueue(HMQ hmq) {
  if (hmq != kMessageQueue || !g_run.queueAlive) {
    RecordOutOfRange();
    return FALSE;
  }
  g_run.queueAlive = false;
  return TRUE;
}

APIRET GnomeAllocSharedMem(PPVOID ppb, PCSZ, ULONG cb, ULONG flag) { return AllocPlainBlock(&g_run.blocks, ppb, cb, flag); }

APIRET GnomeGiveSharedMem(PVOID, PID, ULONG) { return NO_ERROR; }

// The shell has no speaker to sound for TEMBRIAL; the program ignores the result.
APIRET GnomeBeep(ULONG, ULONG) { return NO_ERROR; }

namespace {

const PmBackend kGnomeBackend = {
    .name = "gnome",
    .Refusals = GnomeKnownRefusals,
    .Start = GnomeStart,
#define PM_OPERATION(prefix, name, ...) .name = Gnome##name,
#include "pm/pm_operations.def"
};

// The table that the seam calls: the extension's until a Start hands the run to X11. It is the one registered.
PmBackend g_table = kGnomeBackend;

[[maybe_unused]] const bool kRegistered = RegisterPmBackend(&g_table);

}  // namespace
