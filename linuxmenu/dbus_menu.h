// Menus that Qt and KDE programs (and others through libdbusmenu) export as
// com.canonical.dbusmenu, found through the window's _KDE_NET_WM_APPMENU_*
// properties or the menu registrar com.canonical.AppMenu.Registrar. Item
// ids are dbusmenu's own, cut to PM's 16 bits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "menu_tree.h"
#include "session_bus.h"

namespace linuxmenu {

// One node of the layout: its id, the properties that we use, its children.
struct DbusNode {
  std::int32_t id = 0;
  std::string type;             // "separator", or empty / "standard"
  std::string label;
  bool enabled = true, visible = true;
  std::string toggleType;       // "checkmark", "radio" or empty
  std::int32_t toggleState = 0; // 1: on
  std::string childrenDisplay;  // "submenu" for an item that opens one
  std::vector<DbusNode> children;
};

// Lays out the root's children as PM levels: hidden items left out,
// separators, checked and disabled, a sub-menu for every item that has
// children or says it opens one. False, with *error, over the limits of
// menu_tree.h.
bool BuildDbusTree(const DbusNode& root, MenuTree* tree, std::string* error);

// Reads the layout at path of service and lays it out; false with *error.
bool ReadDbusMenu(sd_bus* bus, const std::string& service, const std::string& path, Deadline deadline,
                  MenuTree* tree, std::string* error);

// Asks the menu registrar where the window exports its menu: true with the
// service and path; false, with *error, when no registrar runs or it knows
// no menu of that window.
bool FindRegisteredMenu(sd_bus* bus, std::uint32_t window, Deadline deadline, std::string* service, std::string* path,
                        std::string* error);

}  // namespace linuxmenu
