// What the X11 backend asks of the exported menus: the menu bar of one
// window, read whole from the program that exports it, whichever of the two
// ways the window names. The session bus is opened by the first read of a
// run (in the run's MenuReads) and closed by EndMenuReads.
#pragma once

#include <cstdint>
#include <string>

#include "menu_tree.h"
#include "session_bus.h"

namespace linuxmenu {

// What a window's properties say of its exported menu (empty: not set).
struct MenuSource {
  std::string gtkBusName, gtkMenuBarPath, gtkApplicationPath, gtkWindowPath;  // _GTK_*
  std::string kdeServiceName, kdeObjectPath;  // _KDE_NET_WM_APPMENU_SERVICE_NAME, _OBJECT_PATH
};

// Why a menu could not be had.
enum class MenuFailure {
  kNoBus,       // no session bus, or it cannot be reached
  kNoMenu,      // the window exports no menu bar
  kUnreadable,  // it exports one, but the export cannot be read or is refused
};

// Reads the menu bar of X window xid: org.gtk.Menus when the _GTK_
// properties name it, else dbusmenu where the _KDE_ properties say, else
// dbusmenu where the menu registrar says. True with the tree and *how (the
// model, service and path, for the journal); false with the failure and a
// text that says what went wrong.
bool ReadWindowMenu(MenuReads& reads, const MenuSource& source, std::uint32_t xid, MenuTree* tree, std::string* how,
                    MenuFailure* failure, std::string* reason);

// Ends the run's reads: the session bus is closed.
void EndMenuReads(MenuReads& reads);

}  // namespace linuxmenu
