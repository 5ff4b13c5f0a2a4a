// A window's menu bar through whichever export the window names.
#include "window_menu.h"

#include "dbus_menu.h"
#include "gtk_menus.h"
#include "session_bus.h"

namespace linuxmenu {

// *failure is set to kUnreadable before either export is read, so it holds that value even on
// success and means something only when the result is false. *how stays unwritten on kNoBus and
// kNoMenu.
bool ReadWindowMenu(MenuReads& reads, const MenuSource& source, std::uint32_t xid, MenuTree* tree, std::string* how,
                    MenuFailure* failure, std::string* reason) {
  // One fixed end time is shared by the bus connection, the registrar lookup and the read, so a
  // slow step leaves less for the next.
  Deadline deadline = std::chrono::steady_clock::now() + kMenuTimeout;
  bool gtk = !source.gtkBusName.empty() && !source.gtkMenuBarPath.empty();
  bool kde = !source.kdeServiceName.empty() && !source.kdeObjectPath.empty();
  sd_bus* bus = SessionBus(reads, deadline, reason);
  if (!bus) {
    *failure = MenuFailure::kNoBus;
    return false;
  }
  *failure = MenuFailure::kUnreadable;
  // A failed GTK read is final: the KDE properties and the registrar are not tried after it.
  if (gtk) {
    *how = "org.gtk.Menus of " + source.gtkBusName + " at " + source.gtkMenuBarPath;
    GtkSource g{source.gtkBusName, source.gtkMenuBarPath, source.gtkApplicationPath, source.gtkWindowPath};
    return ReadGtkMenu(bus, g, deadline, tree, reason);
  }
  std::string service = source.kdeServiceName, path = source.kdeObjectPath;
  // With only one of the two KDE properties set, kde is false and the registrar is asked.
  if (!kde && !FindRegisteredMenu(bus, xid, deadline, &service, &path, reason)) {
    // No registrar, or one that knows no menu of the window: it exports none.
    *failure = MenuFailure::kNoMenu;
    return false;
  }
  *how = "com.canonical.dbusmenu of " + service + " at " + path;
  return ReadDbusMenu(bus, service, path, deadline, tree, reason);
}

void EndMenuReads(MenuReads& reads) { CloseSessionBus(reads); }

}  // namespace linuxmenu
