// Everything that one run on GNOME Shell holds, in one place: the link to
// the shell, the windows that List gave, the enumerations, the shared
// blocks, the menus read and the link to the shell's Xwayland. Start makes
// it and the seam hands it to every operation; what the run still holds goes
// with it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "backend.h"
#include "menu_book.h"
#include "pm/pm.h"
#include "shared_blocks.h"
#include "shell_link.h"
#include "shell_windows.h"
#include "window_enumerations.h"
#include "xwayland_link.h"

// A window's menu bar as the run read it, or why it has none.
struct GnomeMenu {
  HWND handle = 0;
  ERRORID error = 0;
  std::string message;
};

struct GnomeRun : PmRunState {
  GnomeRun() = default;
  GnomeRun(const GnomeRun&) = delete;
  GnomeRun& operator=(const GnomeRun&) = delete;
  // Gives back the link to the shell, the Xwayland connection and the blocks.
  ~GnomeRun() override;

  ShellLink link;
  ShellDesktop desktop;
  // A handle is never given twice in a run.
  WindowEnumerations enums{WindowEnumerations::Handles::kNeverAgain};
  // Plain memory: no menu owner on GNOME ever writes into it.
  SharedBlocks blocks;
  bool queueAlive = false;
  std::map<std::uint64_t, GnomeMenu> menus;  // by window id
  // The book of the menus read, served as the X11 backend's menus are.
  MenuBook menuBook;
  // The shell's Xwayland, reached through the X11 backend.
  XwaylandLink xlink;
};
