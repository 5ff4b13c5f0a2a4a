// Everything that one run on GNOME Shell holds, in one place: the link to
// the shell, the windows that List gave, the enumerations, the shared
// blocks and the menus read. Start fills it and Terminate empties it, so
// that a process can run again.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "pm/pm.h"
#include "shared_blocks.h"
#include "shell_link.h"
#include "shell_windows.h"
#include "window_enumerations.h"

// A window's menu bar as the run read it, or why it has none.
struct GnomeMenu {
  HWND handle = 0;
  ERRORID error = 0;
  std::string message;
};

struct GnomeRun {
  ShellLink link;
  ShellDesktop desktop;
  // A handle is never given twice in a run.
  WindowEnumerations enums{WindowEnumerations::Handles::kNeverAgain};
  // Plain memory: no menu owner on GNOME ever writes into it.
  SharedBlocks blocks;
  bool queueAlive = false;
  std::map<std::uint64_t, GnomeMenu> menus;  // by window id
};

// The run of this process.
GnomeRun& TheGnomeRun();
// Gives back everything the run took (the menus, the Xwayland connection, the blocks) and empties it.
void ForgetGnomeRun();
