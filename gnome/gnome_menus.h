// The menu bars that programs on GNOME export on the session bus, found
// through the paths that the shell knows of each window (MenuPaths: the
// program's bus name and its menu bar's, application's and window's object
// paths, for Wayland and X11 GTK programs alike), read by the exported
// menus' reader and served as PM menu windows by the X11 backend's menus.
#pragma once

#include "gnome_run.h"
#include "pm/pm.h"
#include "shell_windows.h"

// The handle of the window's menu bar, read on first use in the run; 0,
// with the PM error recorded (no exported menu, one that cannot be read, a
// shell that does not answer), otherwise.
HWND GnomeMenuBarOf(GnomeRun& run, const ShellWindow& window);
