// A window's exported menu bar through the shell's MenuPaths.
#include "gnome_menus.h"

#include <chrono>

#include "error_record.h"
#include "gnome_errors.h"
#include "gnome_run.h"
#include "gtk_menus.h"
#include "journal.h"
#include "menu_book.h"

namespace {

// Reads the window's menu into menu, or why it has none.
void ReadMenu(GnomeRun& run, const ShellWindow& window, GnomeMenu* menu) {
  linuxmenu::Reply reply;
  // "t" makes sd_bus_message_append take exactly 64 bits from its variable arguments, hence the
  // fixed-width type.
  const std::uint64_t id = window.id;
  if (!ShellCall(&run.link, "MenuPaths", [id](sd_bus_message* m) { return sd_bus_message_append(m, "t", id); },
                 kShellCallUsec, &reply)) {
    // The call's error is recorded already; it stands for this window's menu for the run.
    menu->error = kErrGnomeNoAnswer;
    // This return and the failing ones below leave the handle unset, which GnomeMenuBarOf reads as
    // failure.
    menu->message = GnomeErrorMessage(kErrGnomeNoAnswer, "MenuPaths was not answered");
    return;
  }
  const char *bus = nullptr, *menubar = nullptr, *application = nullptr, *windowPath = nullptr, *appMenu = nullptr;
  // The strings belong to the reply and live only as long as it does. Zero means the message ended
  // early, so it fails like a negative result.
  if (sd_bus_message_read(reply.get(), "sssss", &bus, &menubar, &application, &windowPath, &appMenu) <= 0) {
    menu->error = kErrGnomeNoAnswer;
    menu->message = GnomeErrorMessage(kErrGnomeNoAnswer, "the extension's answer cannot be read");
    return;
  }
  linuxmenu::GtkSource source{bus, menubar, application, windowPath};
  // Only these two are required here; empty application or window paths still go on to the reader.
  if (source.busName.empty() || source.menuBarPath.empty()) {
    menu->error = kErrGnomeNoExportedMenu;
    menu->message = GnomeErrorMessage(kErrGnomeNoExportedMenu);
    Journal([&] { return "! gnome: no menu of window " + std::to_string(id) + ": the shell knows no menu bar path"; });
    return;
  }
  linuxmenu::MenuTree tree;
  std::string why;
  // A point on the steady clock, so setting the system time neither shortens nor stretches the
  // wait.
  auto deadline = std::chrono::steady_clock::now() + linuxmenu::kMenuTimeout;
  // A read that succeeds but yields no levels counts as unreadable too; why may then be empty, so
  // the message brings its own words.
  if (!linuxmenu::ReadGtkMenu(run.link.bus, source, deadline, &tree, &why) || tree.levels.empty()) {
    menu->error = kErrGnomeMenuUnreadable;
    menu->message = GnomeErrorMessage(kErrGnomeMenuUnreadable, why.empty() ? "it has no levels" : why);
    Journal([&] { return "! gnome: no menu of window " + std::to_string(id) + ": " + why; });
    return;
  }
  // Counted before the move below, after which the tree's contents can't be relied on.
  std::size_t items = tree.itemCount;
  // The pid goes along because GnomeQueryWindowProcess answers for a menu handle from the book.
  menu->handle = AdoptMenu(run.menuBook, std::move(tree), window.pid);
  Journal([&] {
    return "! gnome: menu of window " + std::to_string(id) + " read through org.gtk.Menus of " + source.busName +
           " at " + source.menuBarPath + ": " + std::to_string(items) + " items";
  });
}

}  // namespace

HWND GnomeMenuBarOf(GnomeRun& run, const ShellWindow& window) {
  // try_emplace adds an entry only for an id not yet in the map, so a failed read is kept as well:
  // a second request makes no new call to the shell.
  auto [entry, fresh] = run.menus.try_emplace(window.id);
  GnomeMenu& menu = entry->second;
  if (fresh) ReadMenu(run, window, &menu);
  if (menu.handle == 0) {
    // ReadMenu only stores its error, so it is recorded here on every request, the repeated ones
    // included.
    RecordPmError(menu.error, menu.message);
    return 0;
  }
  return menu.handle;
}
