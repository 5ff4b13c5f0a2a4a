// A menu bar as another program exports it, read into memory once and then
// served to the menu messages: levels of items, each item with its PM id,
// its text in PM's form, its style and attribute bits and the level of its
// sub-menu. Level 0 is the menu bar; a sub-menu that several items open, or
// that opens an enclosing menu, is one level that they all name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace linuxmenu {

// PM's item style and attribute bits that an exported item maps to.
constexpr std::uint16_t kStyleText = 0x0001;       // MIS_TEXT
constexpr std::uint16_t kStyleSeparator = 0x0004;  // MIS_SEPARATOR
constexpr std::uint16_t kStyleSubMenu = 0x0010;    // MIS_SUBMENU
constexpr std::uint16_t kAttrChecked = 0x2000;     // MIA_CHECKED
constexpr std::uint16_t kAttrDisabled = 0x4000;    // MIA_DISABLED

// What a hostile or broken exporter can make us hold or walk: a menu with
// more items, more levels or deeper nesting is refused whole (not shown in
// part), and a label is kept to its first bytes (PM shows 45 of them).
constexpr std::size_t kMaxItems = 10000;
constexpr std::size_t kMaxLevels = 1024;
constexpr int kMaxDepth = 32;
constexpr std::size_t kMaxTextBytes = 256;

// One item of a level.
struct MenuItem {
  std::uint16_t id = 0;
  std::uint16_t style = 0;
  std::uint16_t attribute = 0;
  std::string text;  // UTF-8, the mnemonic marked with '~'; empty for a separator
  int subMenu = -1;  // the level that the item opens, -1 for none
};

// One menu: the bar or a sub-menu.
struct MenuLevel {
  std::vector<MenuItem> items;
};

// A whole exported menu.
struct MenuTree {
  std::vector<MenuLevel> levels;  // levels[0] is the menu bar
  std::size_t itemCount = 0;      // items of all levels
};

// A label of GTK's and dbusmenu's form ('_' before the mnemonic, "__" for
// an underscore) in PM's: '~' before the first mnemonic, later markers
// dropped as those toolkits drop them, cut to kMaxTextBytes on a character
// boundary.
std::string PmMenuText(const std::string& label);

}  // namespace linuxmenu
