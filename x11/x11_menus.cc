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
#include "window_menu.h"

namespace {

// A property naming a bus name or an object path is read up to this many 32-bit units.
constexpr std::uint32_t kNameLongs = 256;

// The menu properties that a window may carry, in the order of MenuSource's fields.
const char* const kPropertyNames[] = {"_GTK_UNIQUE_BUS_NAME",          "_GTK_MENUBAR_OBJECT_PATH",
                                      "_GTK_APPLICATION_OBJECT_PATH",  "_GTK_WINDOW_OBJECT_PATH",
                                      "_KDE_NET_WM_APPMENU_SERVICE_NAME", "_KDE_NET_WM_APPMENU_OBJECT_PATH"};
constexpr std::size_t kProperties = sizeof kPropertyNames / sizeof kPropertyNames[0];

struct MenuState {
  bool atomsKnown = false;
  xcb_atom_t atoms[kProperties] = {};
  // The windows' menu properties, asked for all top-level clients at once.
  std::map<xcb_window_t, std::unique_ptr<PropertyAnswer[]>> properties;
};

MenuState g_state;

// Interns the property names; an atom that no client has made yet is 0, and
// no window can carry that property.
void KnowAtoms() {
  if (g_state.atomsKnown) return;
  X11Display& d = Xd();
  Answer<xcb_intern_atom_reply_t> answers[kProperties];
  for (std::size_t i = 0; i < kProperties; ++i)
    answers[i].Ask(xcb_intern_atom(d.c, 1, (std::uint16_t)std::strlen(kPropertyNames[i]), kPropertyNames[i]).sequence);
  for (std::size_t i = 0; i < kProperties; ++i) g_state.atoms[i] = answers[i].Get() ? answers[i].Get()->atom : 0;
  g_state.atomsKnown = true;
}

// Asks for the menu properties of window unless they are asked.
void AskMenuProperties(xcb_window_t window) {
  auto& slot = g_state.properties[window];
  if (slot) return;
  slot.reset(new PropertyAnswer[kProperties]);
  for (std::size_t i = 0; i < kProperties; ++i)
    if (g_state.atoms[i]) AskProperty(&slot[i], window, g_state.atoms[i], kNameLongs);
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
linuxmenu::MenuSource SourceOf(xcb_window_t window) {
  KnowAtoms();
  if (!g_state.properties.count(window))
    for (xcb_window_t client : AskedWith(Facts(window))) AskMenuProperties(client);
  AskMenuProperties(window);
  PropertyAnswer* p = g_state.properties[window].get();
  return {PropertyText(&p[0]), PropertyText(&p[1]), PropertyText(&p[2]),
          PropertyText(&p[3]), PropertyText(&p[4]), PropertyText(&p[5])};
}

// Reads the menu of the window into menu, or its failure.
void ReadMenu(BookedMenu* menu) {
  menu->read = true;
  std::string how, reason;
  linuxmenu::MenuFailure failure{};
  if (linuxmenu::ReadWindowMenu(SourceOf(menu->window), menu->window, &menu->tree, &how, &failure, &reason)) {
    BookLevels(menu);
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

HWND MenuBarOf(WindowFacts& facts) {
  BookedMenu* menu = BookMenu(facts.window);
  if (!menu->read) ReadMenu(menu);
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

bool MenuProcess(HWND menu, PID* pid) {
  const BookedMenu* owner = BookedMenuOf(menu);
  if (!owner) return false;
  *pid = owner->window ? ProcessOf(Facts(owner->window)) : owner->pid;
  return true;
}

void ForgetMenus() {
  g_state = MenuState();
  ForgetMenuBook();
  linuxmenu::EndMenuReads();
}

#else  // without the exported-menu reader

bool IsMenuHandle(HWND) { return false; }

HWND MenuBarOf(WindowFacts&) {
  RecordX11Error(kErrX11NoMenus);
  return 0;
}

HWND SystemMenuOf(WindowFacts&) {
  RecordX11Error(kErrX11NoMenus);
  return 0;
}

bool MenuProcess(HWND, PID*) { return false; }

MRESULT AnswerMenuMessage(HWND, ULONG, MPARAM, MPARAM) {
  RecordX11Error(kErrX11NoMenuMessages);
  return 0;
}

void ForgetMenus() {}

#endif
