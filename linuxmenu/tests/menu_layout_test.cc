// The layouts of the two exported menu models as PM levels, on menus made
// here: what a reader shows for a given export, without a bus.
#include <gtest/gtest.h>

#include "dbus_menu.h"
#include "gtk_menus.h"

namespace linuxmenu {
namespace {

// One line per item of a level: "id text [sep] [sub=n] [checked] [disabled]".
std::vector<std::string> Lines(const MenuTree& tree, int level) {
  std::vector<std::string> lines;
  for (const MenuItem& item : tree.levels[(std::size_t)level].items) {
    std::string line = std::to_string(item.id) + " " + item.text;
    if (item.style & kStyleSeparator) line += " [sep]";
    if (item.subMenu >= 0) line += " [sub=" + std::to_string(item.subMenu) + "]";
    if (item.attribute & kAttrChecked) line += " [checked]";
    if (item.attribute & kAttrDisabled) line += " [disabled]";
    lines.push_back(line);
  }
  return lines;
}

TEST(PmMenuText, MnemonicsAndCuts) {
  struct Case {
    std::string label, text;
  } cases[] = {
      {"_File", "~File"},
      {"Save _As...", "Save ~As..."},
      {"snake__case _x _y", "snake_case ~x y"},  // only the first marker counts
      {"trailing_", "trailing_"},
      {"~tilde", "~tilde"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(PmMenuText(c.label), c.text) << c.label;
  // A long label is cut on a character boundary: 200 two-byte characters.
  std::string longLabel;
  for (int i = 0; i < 200; ++i) longLabel += "\xC3\xA9";
  EXPECT_EQ(PmMenuText(longLabel), longLabel.substr(0, kMaxTextBytes));
  EXPECT_EQ(PmMenuText("a" + longLabel).size(), kMaxTextBytes - 1);
}

GtkRawItem Label(const std::string& label, const std::string& action = "") {
  GtkRawItem item;
  item.label = label;
  item.action = action;
  return item;
}
GtkRawItem Link(bool section, GtkMenuId to, const std::string& label = "") {
  GtkRawItem item = Label(label);
  (section ? item.hasSection : item.hasSubmenu) = true;
  (section ? item.section : item.submenu) = to;
  return item;
}

TEST(GtkLayout, SectionsNumberingAndSharedSubMenus) {
  // The bar: File and Edit, both opening menu (1, 0); File also opens a
  // sub-menu that opens the bar's own menu again.
  GtkMenus menus;
  menus[{0, 0}] = {Link(false, {1, 0}, "_File"), Link(false, {1, 0}, "_Edit")};
  menus[{1, 0}] = {Link(true, {1, 1}), Link(true, {1, 2}), Link(true, {1, 3}), Link(true, {1, 4})};
  menus[{1, 1}] = {Label("_New"), Link(false, {2, 0}, "_Recent")};
  menus[{1, 2}] = {};  // an empty section draws no rule
  menus[{1, 3}] = {Link(true, {1, 5}), Label("_Quit")};
  menus[{1, 5}] = {Label("_Save")};
  menus[{1, 4}] = {Link(true, {1, 6})};
  menus[{1, 6}] = {Label("Deep")};
  menus[{2, 0}] = {Link(false, {0, 0}, "Back to the bar")};
  MenuTree tree;
  std::string error;
  ASSERT_TRUE(BuildGtkTree(menus, {}, &tree, &error)) << error;
  // Depth first: the sub-menu of File is numbered before Edit, which opens the same level.
  EXPECT_EQ(Lines(tree, 0), (std::vector<std::string>{"1 ~File [sub=1]", "10 ~Edit [sub=1]"}));
  // A rule before each section that shows items after others; none for the
  // empty section, none before an item that follows a section.
  EXPECT_EQ(Lines(tree, 1), (std::vector<std::string>{"2 ~New", "3 ~Recent [sub=2]", "5  [sep]", "6 ~Save", "7 ~Quit",
                                                      "8  [sep]", "9 Deep"}));
  EXPECT_EQ(Lines(tree, 2), (std::vector<std::string>{"4 Back to the bar [sub=0]"}));
  EXPECT_EQ(tree.levels.size(), 3u);
}

TEST(GtkLayout, ActionStates) {
  GtkRawItem radioOn = Label("Unix", "win.eol"), radioOff = Label("DOS", "win.eol");
  radioOn.hasTarget = radioOff.hasTarget = radioOn.targetIsString = radioOff.targetIsString = true;
  radioOn.target = "unix";
  radioOff.target = "dos";
  GtkRawItem hidden = Label("Hidden", "win.off");
  hidden.hiddenWhen = "action-disabled";
  GtkMenus menus;
  menus[{0, 0}] = {Label("Wrap", "win.wrap"), Label("Off", "win.off"), hidden,      radioOn, radioOff,
                   Label("Gone", "win.gone"), Label("Other", "unity.x"), Label("None")};
  GtkActions actions;
  actions.prefixesRead = {"win"};
  actions.byName["win.wrap"].hasBoolState = actions.byName["win.wrap"].boolState = true;
  actions.byName["win.off"].enabled = false;
  actions.byName["win.eol"].hasStringState = true;
  actions.byName["win.eol"].stringState = "unix";
  MenuTree tree;
  std::string error;
  ASSERT_TRUE(BuildGtkTree(menus, actions, &tree, &error)) << error;
  // A missing action disables its item; one of a group that was not read leaves it as it is.
  EXPECT_EQ(Lines(tree, 0), (std::vector<std::string>{"1 Wrap [checked]", "2 Off [disabled]", "3 Unix [checked]",
                                                      "4 DOS", "5 Gone [disabled]", "6 Other", "7 None"}));
}

TEST(GtkLayout, HostileExportsAreRefusedWhole) {
  struct Case {
    const char* what;
    GtkMenus menus;
    std::string error;
  };
  std::vector<Case> cases;
  {
    Case c{"a section that contains itself", {}, "a section of the menu contains itself"};
    c.menus[{0, 0}] = {Label("a"), Link(true, {0, 1})};
    c.menus[{0, 1}] = {Label("b"), Link(true, {0, 0})};
    cases.push_back(std::move(c));
  }
  {
    Case c{"sub-menus nested too deep", {}, "the menu is nested deeper than 32 levels"};
    for (std::uint32_t g = 0; g < 40; ++g) c.menus[{g, 0}] = {Link(false, {g + 1, 0}, "deeper")};
    cases.push_back(std::move(c));
  }
  {
    Case c{"too many items", {}, "the menu has more than 10000 items"};
    c.menus[{0, 0}] = std::vector<GtkRawItem>(kMaxItems + 1, Label("x"));
    cases.push_back(std::move(c));
  }
  {
    Case c{"too many sub-menus", {}, "the menu has more than 1024 sub-menus"};
    for (std::uint32_t g = 1; g <= kMaxLevels; ++g) c.menus[{0, 0}].push_back(Link(false, {g, 0}, "s"));
    cases.push_back(std::move(c));
  }
  for (const Case& c : cases) {
    MenuTree tree;
    std::string error;
    EXPECT_FALSE(BuildGtkTree(c.menus, {}, &tree, &error)) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }
  // Sub-menus that open each other are one level each, not an endless nesting.
  GtkMenus loop;
  loop[{0, 0}] = {Link(false, {1, 0}, "a")};
  loop[{1, 0}] = {Link(false, {2, 0}, "b")};
  loop[{2, 0}] = {Link(false, {1, 0}, "c")};
  MenuTree tree;
  std::string error;
  ASSERT_TRUE(BuildGtkTree(loop, {}, &tree, &error)) << error;
  EXPECT_EQ(Lines(tree, 2), (std::vector<std::string>{"3 c [sub=1]"}));
}

DbusNode Node(std::int32_t id, const std::string& label, std::vector<DbusNode> children = {}) {
  DbusNode node;
  node.id = id;
  node.label = label;
  node.children = std::move(children);
  return node;
}

TEST(DbusLayout, IdsStatesAndSubMenus) {
  DbusNode separator = Node(0x10003, ""), hidden = Node(5, "Hidden"), off = Node(6, "Off"), check = Node(7, "Wrap");
  separator.type = "separator";
  hidden.visible = false;
  off.enabled = false;
  check.toggleType = "checkmark";
  check.toggleState = 1;
  DbusNode empty = Node(8, "&Empty");
  empty.childrenDisplay = "submenu";
  DbusNode root = Node(0, "", {Node(1, "_File", {Node(2, "_Open"), separator, hidden, off, check}), empty});
  MenuTree tree;
  std::string error;
  ASSERT_TRUE(BuildDbusTree(root, &tree, &error)) << error;
  EXPECT_EQ(Lines(tree, 0), (std::vector<std::string>{"1 ~File [sub=1]", "8 &Empty [sub=2]"}));
  // Ids are cut to 16 bits.
  EXPECT_EQ(Lines(tree, 1), (std::vector<std::string>{"2 ~Open", "3  [sep]", "6 Off [disabled]", "7 Wrap [checked]"}));
  EXPECT_TRUE(tree.levels[2].items.empty());
  DbusNode wide = Node(0, "");
  wide.children.assign(kMaxItems + 1, Node(1, "x"));
  EXPECT_FALSE(BuildDbusTree(wide, &tree, &error));
  EXPECT_EQ(error, "the menu has more than 10000 items");
}

}  // namespace
}  // namespace linuxmenu
