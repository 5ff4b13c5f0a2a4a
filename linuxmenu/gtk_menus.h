// Menus that GTK programs export with org.gtk.Menus (GtkApplication's menu
// bar, and classic menu bars through appmenu-gtk-module), with the enabled
// and check states of their actions from org.gtk.Actions.
//
// Item ids: GTK's items have none, so they are numbered 1, 2, 3 ... in the
// order of the menu as it is shown, depth first: each level's items in
// their order, the items of a sub-menu right after the item that opens it,
// the separators that GTK draws between sections counted as items. The
// numbers are the same from run to run while the menu stays the same.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "menu_tree.h"
#include "session_bus.h"

namespace linuxmenu {

// A menu of the export: its group and its number in the group.
using GtkMenuId = std::pair<std::uint32_t, std::uint32_t>;

// One item as the export describes it: its attributes that we use, and its
// links to a section (whose items stand in its place) or a sub-menu.
struct GtkRawItem {
  std::string label;
  std::string action;  // "prefix.name", empty for none
  bool hasTarget = false;
  bool targetIsString = false;
  std::string target;      // the action's target, when a string
  std::string hiddenWhen;  // "action-missing", "action-disabled" or empty
  bool hasSection = false, hasSubmenu = false;
  GtkMenuId section{}, submenu{};
};

// Every menu that the export answered, by id.
using GtkMenus = std::map<GtkMenuId, std::vector<GtkRawItem>>;

// One action's state.
struct GtkAction {
  bool enabled = true;
  bool hasBoolState = false, boolState = false;
  bool hasStringState = false;
  std::string stringState;
};

// The actions read, by "prefix.name", and the prefixes whose group was read
// (an action of another prefix is of unknown state, not a missing one).
struct GtkActions {
  std::map<std::string, GtkAction> byName;
  std::set<std::string> prefixesRead;
};

// Where a window's export is: its _GTK_* properties.
struct GtkSource {
  std::string busName;          // _GTK_UNIQUE_BUS_NAME
  std::string menuBarPath;      // _GTK_MENUBAR_OBJECT_PATH
  std::string applicationPath;  // _GTK_APPLICATION_OBJECT_PATH: the "app." actions
  std::string windowPath;       // _GTK_WINDOW_OBJECT_PATH: the "win." actions
};

// Lays out menu (0, 0) of menus as PM levels: sections inlined with
// separators between them, ids numbered as above, items that the export
// hides left out, checked and disabled from the actions; a sub-menu opened
// from several places (or from inside itself) is one level. False, with
// *error, for a menu over the limits of menu_tree.h or a section that
// contains itself.
bool BuildGtkTree(const GtkMenus& menus, const GtkActions& actions, MenuTree* tree, std::string* error);

// Reads the menu bar that source names and lays it out; false with *error.
bool ReadGtkMenu(sd_bus* bus, const GtkSource& source, Deadline deadline, MenuTree* tree, std::string* error);

}  // namespace linuxmenu
