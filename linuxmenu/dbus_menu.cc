// com.canonical.dbusmenu: the layout read in one GetLayout call, then laid
// out as PM levels.
#include "dbus_menu.h"

#include "message_read.h"

namespace linuxmenu {
namespace {

// Turns a dbusmenu export into a MenuTree in two passes. ReadDbusMenu fetches the layout, ReadNode
// copies it recursively into DbusNode values, and BuildDbusTree then has FillLevel spread the
// visible nodes over numbered levels. The message is read strictly forwards, so each reader must
// leave it just behind what it read. Failures return false with the error text set, and the limits
// on depth, items and levels bound what a foreign program can make us build. FindRegisteredMenu
// supplies the service and path for windows known to the registrar.
const char kLayoutForm[] = "ia{sv}av";

// Reads the properties (a{sv}) of a node; values of another type than the
// property's are passed over.
bool ReadProperties(sd_bus_message* m, DbusNode* node) {
  return ReadVariantDictionary(m, [m, node](const std::string& k) {
    // Not looked at afterwards: a property of the wrong type is no error and leaves the node's
    // default, so such an "enabled" stays true.
    bool matched = false;
    if (k == "type") return ReadVariantString(m, &node->type, &matched);
    if (k == "label") return ReadVariantString(m, &node->label, &matched);
    if (k == "enabled") return ReadVariantBool(m, &node->enabled, &matched);
    if (k == "visible") return ReadVariantBool(m, &node->visible, &matched);
    if (k == "toggle-type") return ReadVariantString(m, &node->toggleType, &matched);
    if (k == "toggle-state") return ReadVariantInt32(m, &node->toggleState, &matched);
    if (k == "children-display") return ReadVariantString(m, &node->childrenDisplay, &matched);
    // An unknown property still has to be consumed, or the next key would be read from the wrong
    // place.
    return sd_bus_message_skip(m, "v") >= 0;
  });
}

// Reads one node (ia{sv}av, the struct entered) and its children; a child
// that is no layout node is passed over. Counts the nodes against the limit.
bool ReadNode(sd_bus_message* m, int depth, std::size_t* count, DbusNode* node, std::string* error) {
  // Checked before anything is read, so the recursion is bounded. The root is depth 0, and a node
  // at exactly kMaxDepth is still accepted.
  if (depth > kMaxDepth) {
    *error = "the menu is nested deeper than " + std::to_string(kMaxDepth) + " levels";
    return false;
  }
  // The count is shared by the whole recursion and includes the root and hidden nodes.
  if (++*count > kMaxItems) {
    *error = "the menu has more than " + std::to_string(kMaxItems) + " items";
    return false;
  }
  const std::string broken = "com.canonical.dbusmenu.GetLayout gave an answer of the wrong form";
  // The reads follow the order of the signature: id, properties, children. A result of 0 means
  // that nothing was there to read, which is as wrong here as an error.
  if (sd_bus_message_read_basic(m, SD_BUS_TYPE_INT32, &node->id) <= 0 || !ReadProperties(m, node) ||
      sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "v") <= 0) {
    *error = broken;
    return false;
  }
  int r;
  // The result is 0 while children remain, positive at the end of the array and negative on an
  // error.
  while ((r = sd_bus_message_at_end(m, 0)) == 0) {
    if (VariantContents(m) != "(ia{sv}av)") {
      if (sd_bus_message_skip(m, "v") < 0) break;
      continue;
    }
    DbusNode child;
    // Each child is a struct inside a variant, so two containers are entered here and two are left
    // after the child is read.
    if (sd_bus_message_enter_container(m, SD_BUS_TYPE_VARIANT, "(ia{sv}av)") <= 0 ||
        sd_bus_message_enter_container(m, SD_BUS_TYPE_STRUCT, kLayoutForm) <= 0) {
      r = -1;
      break;
    }
    // Returns at once because the inner call has set its own error, which the general one below
    // would overwrite.
    if (!ReadNode(m, depth + 1, count, &child, error)) return false;
    if (sd_bus_message_exit_container(m) < 0 || sd_bus_message_exit_container(m) < 0) {
      r = -1;
      break;
    }
    node->children.push_back(std::move(child));
  }
  // Leaving the array also fails when it was not read to its end, so a failed skip above is
  // reported here although r is still 0.
  if (r < 0 || sd_bus_message_exit_container(m) < 0) {
    *error = broken;
    return false;
  }
  return true;
}

// Fills level with the visible children of node, each sub-menu on a level of its own.
bool FillLevel(const DbusNode& node, int level, int depth, MenuTree* tree, std::string* error) {
  for (const DbusNode& child : node.children) {
    // The children of a hidden item are never visited, so its whole sub-menu is left out with it.
    if (!child.visible) continue;
    if (tree->itemCount >= kMaxItems) {
      *error = "the menu has more than " + std::to_string(kMaxItems) + " items";
      return false;
    }
    MenuItem item;
    // Keeps the low 16 bits: 65537 becomes 1 and -1 becomes 65535.
    item.id = (std::uint16_t)((std::uint32_t)child.id & 0xFFFF);
    if (child.type == "separator") {
      item.style = kStyleSeparator;
    } else {
      item.text = PmMenuText(child.label);
      if (!item.text.empty()) item.style = kStyleText;
      if (!child.enabled) item.attribute |= kAttrDisabled;
      // Only state 1 gives a check mark; 0 and any other value show none.
      if (!child.toggleType.empty() && child.toggleState == 1) item.attribute |= kAttrChecked;
    }
    // An item that only declares a sub-menu gets an empty level, while a separator opens none even
    // if it has children.
    bool opens = child.type != "separator" && (!child.children.empty() || child.childrenDisplay == "submenu");
    if (opens) {
      if (tree->levels.size() >= kMaxLevels) {
        *error = "the menu has more than " + std::to_string(kMaxLevels) + " sub-menus";
        return false;
      }
      item.style |= kStyleSubMenu;
      // Taken before the level is added, so the current size is the index of the new one.
      item.subMenu = (int)tree->levels.size();
      tree->levels.emplace_back();
    }
    // The level is looked up by index each time, since adding levels can move the list in memory.
    tree->levels[(std::size_t)level].items.push_back(item);
    ++tree->itemCount;
    // Runs after the item is stored, so levels are numbered depth first: if A and B both open
    // sub-menus and A holds another, they get 1, 3 and 2.
    if (opens && !FillLevel(child, item.subMenu, depth + 1, tree, error)) return false;
  }
  return true;
}

}  // namespace

bool BuildDbusTree(const DbusNode& root, MenuTree* tree, std::string* error) {
  *tree = MenuTree();
  // Level 0 takes the root's children; the root itself becomes no item.
  tree->levels.emplace_back();
  return FillLevel(root, 0, 0, tree, error);
}

bool ReadDbusMenu(sd_bus* bus, const std::string& service, const std::string& path, Deadline deadline,
                  MenuTree* tree, std::string* error) {
  Reply reply;
  // The whole layout from the root (id 0), every property.
  auto arguments = [](sd_bus_message* m) { return sd_bus_message_append(m, "iias", 0, -1, 0); };
  if (!CallMethod(bus, service, path, "com.canonical.dbusmenu", "GetLayout", arguments, deadline, &reply, error))
    return false;
  sd_bus_message* m = reply.get();
  // Read only to get past it: the answer holds the revision first, then the root node.
  std::uint32_t revision = 0;
  DbusNode root;
  std::size_t count = 0;
  if (sd_bus_message_read_basic(m, SD_BUS_TYPE_UINT32, &revision) <= 0 ||
      sd_bus_message_enter_container(m, SD_BUS_TYPE_STRUCT, kLayoutForm) <= 0) {
    *error = "com.canonical.dbusmenu.GetLayout gave an answer of the wrong form";
    return false;
  }
  if (!ReadNode(m, 0, &count, &root, error)) return false;
  return BuildDbusTree(root, tree, error);
}

bool FindRegisteredMenu(sd_bus* bus, std::uint32_t window, Deadline deadline, std::string* service, std::string* path,
                        std::string* error) {
  Reply reply;
  auto arguments = [window](sd_bus_message* m) { return sd_bus_message_append(m, "u", window); };
  if (!CallMethod(bus, "com.canonical.AppMenu.Registrar", "/com/canonical/AppMenu/Registrar",
                  "com.canonical.AppMenu.Registrar", "GetMenuForWindow", arguments, deadline, &reply, error))
    return false;
  // These will point into the reply's own memory, so the strings are copied out before the reply
  // is released on return.
  const char* s = nullptr;
  const char* p = nullptr;
  if (sd_bus_message_read(reply.get(), "so", &s, &p) <= 0) {
    *error = "the menu registrar gave an answer of the wrong form";
    return false;
  }
  // Some registrars answer an empty name for a window they do not know.
  if (!*s || std::string(p) == "/") {
    *error = "the menu registrar knows no menu of the window";
    return false;
  }
  *service = s;
  *path = p;
  return true;
}

}  // namespace linuxmenu
