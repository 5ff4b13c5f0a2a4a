// Exported menus as PM menu windows on X11: the windows' menu properties,
// read for all top-level clients at once, name the exports; the menus read
// are served from the run's menu book.
#include "x11_menus.h"

#include "error_record.h"
#include "x11_errors.h"

#ifdef TEMBRIAL_HAVE_LINUX_MENUS

#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "journal.h"
#include "menu_book.h"
#include "window_menu.h"

namespace {

// A property naming a bus name or an object path is read up to this many 32-bit units.
constexpr std::uint32_t kNameLongs = 256;

// The menu properties that a window may carry, in the order of MenuSource's fields.
const char* const kPropertyNames[] = {"_GTK_UNIQUE_BUS_NAME",          "_GTK_MENUBAR_OBJECT_PATH",
                                      "_GTK_APPLICATION_OBJECT_PATH",  "_GTK_WINDOW_OBJECT_PATH",
                                      "_KDE_NET_WM_APPMENU_SERVICE_NAME", "_KDE_NET_WM_APPMENU_OBJECT_PATH"};
constexpr std::size_t kProperties = sizeof kPropertyNames / sizeof kPropertyNames[0];

}  // namespace

// The run's menus (X11Run::menus), made at the first question about one.
struct X11Menus {
  bool atomsKnown = false;
  xcb_atom_t atoms[kProperties] = {};
  // The windows' menu properties, asked for all top-level clients at once.
  std::map<xcb_window_t, std::unique_ptr<PropertyAnswer[]>> properties;
  // The book of the menus read, served as PM menu windows.
  MenuBook book;
  // The session bus of the run's reads.
  linuxmenu::MenuReads reads;
};

// Ends the run's reading of menus with them.
void X11MenusEnd::operator()(X11Menus* menus) const {
  linuxmenu::EndMenuReads(menus->reads);
  delete menus;
}

namespace {

// The run's menus, made when first asked for.
X11Menus& Menus(X11Run& run) {
  if (!run.menus) run.menus.reset(new X11Menus());
  return *run.menus;
}

// Interns the property names; an atom that no client has made yet is 0, and
// no window can carry that property.
void KnowAtoms(X11Run& run) {
  if (Menus(run).atomsKnown) return;
  X11Display& d = run.display;
  Answer<xcb_intern_atom_reply_t> answers[kProperties];
  for (std::size_t i = 0; i < kProperties; ++i)
    answers[i].Ask(run.display, xcb_intern_atom(d.c, 1, (std::uint16_t)std::strlen(kPropertyNames[i]), kPropertyNames[i]).sequence);
  for (std::size_t i = 0; i < kProperties; ++i) Menus(run).atoms[i] = answers[i].Get() ? answers[i].Get()->atom : 0;
  Menus(run).atomsKnown = true;
}

// Asks for the menu properties of window unless they are asked.
void AskMenuProperties(X11Run& run, xcb_window_t window) {
  auto& slot = Menus(run).properties[window];
  if (slot) return;
  slot.reset(new PropertyAnswer[kProperties]);
  for (std::size_t i = 0; i < kProperties; ++i)
    if (Menus(run).atoms[i]) AskProperty(run.display, &slot[i], window, Menus(run).atoms[i], kNameLongs);
}

// A property's text (a string of format 8), empty when absent.
std::string PropertyText(PropertyAnswer* answer) {
  if (!answer->Asked()) return "";
  xcb_get_property_reply_t* reply = answer->Get();
  if (!reply || reply->format != 8) return "";
  const char* bytes = (const char*)xcb_get_property_value(reply);
  std::string text(bytes, (std::size_t)xcb_get_property_value_length(reply));
  return text.substr(0, text.find('\0'));
}

// The menu source that window's properties name. The properties of the
// windows asked about with it (the top-level clients that the run reaches)
// are asked together at its first menu, so that a run over many windows
// waits once for them.
linuxmenu::MenuSource SourceOf(X11Run& run, xcb_window_t window) {
  KnowAtoms(run);
  if (!Menus(run).properties.count(window))
    for (xcb_window_t client : AskedWith(run, Facts(run, window))) AskMenuProperties(run, client);
  AskMenuProperties(run, window);
  PropertyAnswer* p = Menus(run).properties[window].get();
  return {PropertyText(&p[0]), PropertyText(&p[1]), PropertyText(&p[2]),
          PropertyText(&p[3]), PropertyText(&p[4]), PropertyText(&p[5])};
}

// Reads the menu of the window into menu, or its failure.
void ReadMenu(X11Run& run, BookedMenu* menu) {
  menu->read = true;
  std::string how, reason;
  linuxmenu::MenuFailure failure{};
  if (linuxmenu::ReadWindowMenu(Menus(run).reads, SourceOf(run, menu->window), menu->window, &menu->tree, &how, &failure, &reason)) {
    BookLevels(Menus(run).book, menu);
    Journal([&] {
      return "! x11: menu of " + JHex(menu->window) + " read through " + how + ": " +
             std::to_string(menu->tree.itemCount) + " items";
    });
    return;
  }
  switch (failure) {
    case linuxmenu::MenuFailure::kNoBus: menu->error = kErrX11NoSessionBus; break;
    case linuxmenu::MenuFailure::kNoMenu: menu->error = kErrX11NoExportedMenu; break;
    case linuxmenu::MenuFailure::kUnreadable: menu->error = kErrX11MenuUnreadable; break;
  }
  menu->message = X11ErrorMessage(menu->error);
  if (failure != linuxmenu::MenuFailure::kNoMenu) menu->message += " (" + reason + ")";
  Journal([&] { return "! x11: no menu of " + JHex(menu->window) + ": " + reason; });
}

}  // namespace

bool IsMenuHandle(X11Run& run, HWND hwnd) { return IsMenuHandle(Menus(run).book, hwnd); }

HWND MenuBarOf(X11Run& run, WindowFacts& facts) {
  BookedMenu* menu = BookMenu(Menus(run).book, facts.window);
  if (!menu->read) ReadMenu(run, menu);
  if (menu->error != 0) {
    RecordPmError(menu->error, menu->message);
    return 0;
  }
  return menu->firstHandle;
}

HWND SystemMenuOf(WindowFacts&) {
  RecordX11Error(kErrX11NoSystemMenu);
  return 0;
}

bool MenuProcess(X11Run& run, HWND menu, PID* pid) {
  const BookedMenu* owner = BookedMenuOf(Menus(run).book, menu);
  if (!owner) return false;
  *pid = owner->window ? ProcessOf(run, Facts(run, owner->window)) : owner->pid;
  return true;
}

MRESULT AnswerMenuMessage(X11Run& run, HWND menu, ULONG msg, MPARAM mp1, MPARAM mp2) {
  return AnswerMenuMessage(Menus(run).book, menu, msg, mp1, mp2);
}

#else  // without the exported-menu reader

bool IsMenuHandle(X11Run&, HWND) { return false; }

HWND MenuBarOf(X11Run&, WindowFacts&) {
  RecordX11Error(kErrX11NoMenus);
  return 0;
}

HWND SystemMenuOf(WindowFacts&) {
  RecordX11Error(kErrX11NoMenus);
  return 0;
}

bool MenuProcess(X11Run&, HWND, PID*) { return false; }

MRESULT AnswerMenuMessage(X11Run&, HWND, ULONG, MPARAM, MPARAM) {
  RecordX11Error(kErrX11NoMenuMessages);
  return 0;
}

// No menus are read: none end.
struct X11Menus {};
void X11MenusEnd::operator()(X11Menus* menus) const { delete menus; }

#endif
