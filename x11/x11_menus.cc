// Exported menus as PM menu windows on X11. The handles are 0x80000000 plus
// the level's number in the run: X ids never have the top bit set.
#include "x11_menus.h"

#include "common/utf8_cut.h"
#include "error_record.h"
#include "x11_errors.h"

#ifdef TEMBRIAL_HAVE_LINUX_MENUS

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "journal.h"
#include "window_menu.h"

namespace {

constexpr HWND kMenuHandleBase = 0x80000000;
// A property naming a bus name or an object path is read up to this many 32-bit units.
constexpr std::uint32_t kNameLongs = 256;

// One window's menu as read in this run, or why it could not be.
struct WindowMenu {
  xcb_window_t window = 0;  // 0 for a menu adopted from another backend
  PID pid = 0;               // the exporter of an adopted menu
  bool read = false;
  linuxmenu::MenuTree tree;
  HWND firstHandle = 0;  // the handle of level 0; level n is firstHandle + n
  ERRORID error = 0;
  std::string message;
};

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
  std::vector<std::unique_ptr<WindowMenu>> menus;
  // Level handles in order: the menu and level each one names.
  std::vector<std::pair<WindowMenu*, int>> levels;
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
void ReadMenu(X11Run& run, WindowMenu* menu) {
  menu->read = true;
  std::string how, reason;
  linuxmenu::MenuFailure failure{};
  if (linuxmenu::ReadWindowMenu(Menus(run).reads, SourceOf(run, menu->window), menu->window, &menu->tree, &how, &failure, &reason)) {
    menu->firstHandle = kMenuHandleBase + (HWND)Menus(run).levels.size();
    for (std::size_t i = 0; i < menu->tree.levels.size(); ++i) Menus(run).levels.push_back({menu, (int)i});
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

// The level that a handle names; null, with the invalid-window error, for none.
const linuxmenu::MenuLevel* LevelOf(X11Run& run, HWND hwnd) {
  if (!IsMenuHandle(run, hwnd)) {
    RecordInvalidWindow();
    return nullptr;
  }
  const auto& [menu, level] = Menus(run).levels[hwnd - kMenuHandleBase];
  return &menu->tree.levels[(std::size_t)level];
}

// The handle of the level that item opens, 0 for none.
HWND SubMenuHandle(X11Run& run, HWND menu, const linuxmenu::MenuItem& item) {
  if (item.subMenu < 0) return 0;
  return Menus(run).levels[menu - kMenuHandleBase].first->firstHandle + (HWND)item.subMenu;
}

// The first item with id in the level at handle, then, when deep, in its
// sub-menus depth first, each level searched once (a sub-menu may open an
// enclosing one). The handle of the level where it was found goes to *where.
const linuxmenu::MenuItem* FindItem(X11Run& run, HWND handle, USHORT id, bool deep, HWND* where, std::vector<HWND>* seen) {
  seen->push_back(handle);
  const linuxmenu::MenuLevel* level = LevelOf(run, handle);
  for (const linuxmenu::MenuItem& item : level->items)
    if (item.id == id) {
      *where = handle;
      return &item;
    }
  if (!deep) return nullptr;
  for (const linuxmenu::MenuItem& item : level->items) {
    HWND sub = SubMenuHandle(run, handle, item);
    if (sub == 0 || std::find(seen->begin(), seen->end(), sub) != seen->end()) continue;
    if (const linuxmenu::MenuItem* found = FindItem(run, sub, id, true, where, seen)) return found;
  }
  return nullptr;
}

// The item's position in its level.
SHORT PositionOf(X11Run& run, HWND handle, const linuxmenu::MenuItem* item) {
  return (SHORT)(item - LevelOf(run, handle)->items.data());
}

}  // namespace

bool IsMenuHandle(X11Run& run, HWND hwnd) { return hwnd >= kMenuHandleBase && hwnd - kMenuHandleBase < Menus(run).levels.size(); }

HWND MenuBarOf(X11Run& run, WindowFacts& facts) {
  WindowMenu* menu = nullptr;
  for (auto& m : Menus(run).menus)
    if (m->window == facts.window) menu = m.get();
  if (!menu) {
    Menus(run).menus.push_back(std::make_unique<WindowMenu>());
    menu = Menus(run).menus.back().get();
    menu->window = facts.window;
  }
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
  if (!IsMenuHandle(run, menu)) return false;
  const WindowMenu* owner = Menus(run).levels[menu - kMenuHandleBase].first;
  *pid = owner->window ? ProcessOf(run, Facts(run, owner->window)) : owner->pid;
  return true;
}

HWND AdoptMenu(X11Run& run, linuxmenu::MenuTree tree, PID pid) {
  X11Menus& menus = Menus(run);
  menus.menus.push_back(std::make_unique<WindowMenu>());
  WindowMenu* menu = menus.menus.back().get();
  menu->pid = pid;
  menu->read = true;
  menu->tree = std::move(tree);
  menu->firstHandle = kMenuHandleBase + (HWND)menus.levels.size();
  for (std::size_t i = 0; i < menu->tree.levels.size(); ++i) menus.levels.push_back({menu, (int)i});
  return menu->firstHandle;
}

MRESULT AnswerMenuMessage(X11Run& run, HWND menu, ULONG msg, MPARAM mp1, MPARAM mp2) {
  const linuxmenu::MenuLevel* level = LevelOf(run, menu);
  if (!level) return 0;
  USHORT low = SHORT1FROMMP(mp1), high = SHORT2FROMMP(mp1);
  std::vector<HWND> seen;
  HWND where = 0;
  switch (msg) {
    case MM_QUERYITEMCOUNT:
      return MRFROMLONG((ULONG)level->items.size());
    case MM_ITEMIDFROMPOSITION: {
      SHORT position = (SHORT)low;
      if (position < 0 || (std::size_t)position >= level->items.size()) {
        RecordPmError(kErrOutOfRange, "Parameter out of range");
        return MRFROMLONG(MIT_ERROR);
      }
      return MRFROMLONG(level->items[(std::size_t)position].id);
    }
    case MM_QUERYITEM: {
      const linuxmenu::MenuItem* item = FindItem(run, menu, low, high != 0, &where, &seen);
      if (!item || !mp2) return MRFROMLONG(FALSE);
      MENUITEM record{};
      record.iPosition = PositionOf(run, where, item);
      record.afStyle = item->style;
      record.afAttribute = item->attribute;
      record.id = item->id;
      record.hwndSubMenu = SubMenuHandle(run, where, *item);
      std::memcpy(mp2, &record, sizeof record);
      return MRFROMLONG(TRUE);
    }
    case MM_QUERYITEMTEXT: {
      // The text is looked for at this level first, then in the sub-menus.
      const linuxmenu::MenuItem* item = FindItem(run, menu, low, true, &where, &seen);
      if (!item || high == 0 || !mp2) return 0;
      std::size_t n = Utf8CutLength(item->text, (std::size_t)high - 1);
      std::memcpy(mp2, item->text.data(), n);
      static_cast<char*>(mp2)[n] = '\0';
      return MRFROMLONG((ULONG)n);
    }
    case MM_DELETEITEM:
      // Nothing is removed: no export lets another program change a menu.
      RecordX11Error(kErrX11MenuReadOnly);
      Journal([&] { return "! x11: item " + JHex(low) + " of menu " + JHex(menu) + " not removed: " +
                           X11ErrorMessage(kErrX11MenuReadOnly); });
      return MRFROMLONG((ULONG)level->items.size());
    default:
      return 0;
  }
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
