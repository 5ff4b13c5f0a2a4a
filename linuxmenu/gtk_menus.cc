// org.gtk.Menus and org.gtk.Actions: the reads over the bus, then the layout
// of what was read as PM levels.
#include "gtk_menus.h"

#include <algorithm>

#include "message_read.h"

namespace linuxmenu {
namespace {

// Raw items of all menus answered, reachable or not, that we hold at most.
constexpr std::size_t kMaxRawItems = 4 * kMaxItems;

// Lays out one export: the levels made so far by menu, and the sections
// being inlined (a section that contains itself is refused).
struct GtkLayout {
  const GtkMenus& menus;
  const GtkActions& actions;
  MenuTree* tree;
  std::string* error;
  std::map<GtkMenuId, int> levelOf;
  std::vector<GtkMenuId> openSections;
  std::uint16_t nextId = 1;

  // Whether the item is shown, and its attribute bits from its action.
  bool Attributes(const GtkRawItem& raw, std::uint16_t* attribute) const {
    *attribute = 0;
    if (raw.action.empty()) return true;
    std::string prefix = raw.action.substr(0, raw.action.find('.'));
    // An action of a group that was not read is of unknown state: shown as it is.
    if (!actions.prefixesRead.count(prefix)) return true;
    auto found = actions.byName.find(raw.action);
    if (found == actions.byName.end()) {
      *attribute = kAttrDisabled;
      return raw.hiddenWhen != "action-missing" && raw.hiddenWhen != "action-disabled";
    }
    const GtkAction& a = found->second;
    if (!a.enabled) {
      *attribute |= kAttrDisabled;
      if (raw.hiddenWhen == "action-disabled") return false;
    }
    if ((a.hasBoolState && a.boolState && !raw.hasTarget) ||
        (a.hasStringState && raw.hasTarget && raw.targetIsString && a.stringState == raw.target))
      *attribute |= kAttrChecked;
    return true;
  }

  // Appends an item to level, counting it against the limit.
  bool Append(int level, MenuItem item) {
    if (tree->itemCount >= kMaxItems) {
      *error = "the menu has more than " + std::to_string(kMaxItems) + " items";
      return false;
    }
    item.id = nextId++;
    tree->levels[(std::size_t)level].items.push_back(std::move(item));
    ++tree->itemCount;
    return true;
  }

  // The level of sub-menu id, made and filled on first use.
  bool LevelFor(GtkMenuId id, int depth, int* level) {
    auto found = levelOf.find(id);
    if (found != levelOf.end()) {
      *level = found->second;
      return true;
    }
    if (depth > kMaxDepth) {
      *error = "the menu is nested deeper than " + std::to_string(kMaxDepth) + " levels";
      return false;
    }
    if (tree->levels.size() >= kMaxLevels) {
      *error = "the menu has more than " + std::to_string(kMaxLevels) + " sub-menus";
      return false;
    }
    *level = (int)tree->levels.size();
    tree->levels.emplace_back();
    levelOf[id] = *level;
    bool separatorDue = false;
    return Fill(*level, id, depth, &separatorDue);
  }

  // Appends the items of menu id to level; a section's items go in its
  // place, after a separator when the level has items before them.
  bool Fill(int level, GtkMenuId id, int depth, bool* separatorDue) {
    auto found = menus.find(id);
    if (found == menus.end()) return true;  // a menu that the export did not give is empty
    for (const GtkRawItem& raw : found->second) {
      if (raw.hasSection) {
        if (std::find(openSections.begin(), openSections.end(), raw.section) != openSections.end()) {
          *error = "a section of the menu contains itself";
          return false;
        }
        if (openSections.size() >= (std::size_t)kMaxDepth) {
          *error = "the menu's sections are nested deeper than " + std::to_string(kMaxDepth) + " levels";
          return false;
        }
        // As GTK draws it: a rule before a section that shows items and has items before it.
        *separatorDue = *separatorDue || !tree->levels[(std::size_t)level].items.empty();
        openSections.push_back(raw.section);
        bool ok = Fill(level, raw.section, depth, separatorDue);
        openSections.pop_back();
        if (!ok) return false;
        *separatorDue = false;
        continue;
      }
      MenuItem item;
      if (!Attributes(raw, &item.attribute)) continue;
      if (*separatorDue && !tree->levels[(std::size_t)level].items.empty()) {
        MenuItem rule;
        rule.style = kStyleSeparator;
        if (!Append(level, rule)) return false;
      }
      *separatorDue = false;
      item.text = PmMenuText(raw.label);
      if (!item.text.empty()) item.style = kStyleText;
      if (raw.hasSubmenu) item.style |= kStyleSubMenu;
      if (!Append(level, item)) return false;
      if (raw.hasSubmenu) {
        // The index, not a reference: making the sub-menu's level grows the list.
        std::size_t at = tree->levels[(std::size_t)level].items.size() - 1;
        int sub = -1;
        if (!LevelFor(raw.submenu, depth + 1, &sub)) return false;
        tree->levels[(std::size_t)level].items[at].subMenu = sub;
      }
    }
    return true;
  }
};

// Reads one item's attributes and links (a{sv}) into raw.
bool ReadRawItem(sd_bus_message* m, GtkRawItem* raw) {
  return ReadVariantDictionary(m, [m, raw](const std::string& k) {
    bool matched = false;
    if (k == "label") return ReadVariantString(m, &raw->label, &matched);
    if (k == "action") return ReadVariantString(m, &raw->action, &matched);
    if (k == "hidden-when") return ReadVariantString(m, &raw->hiddenWhen, &matched);
    if (k == "target") {
      raw->hasTarget = true;
      return ReadVariantString(m, &raw->target, &raw->targetIsString);
    }
    if (k == ":section") return ReadVariantPair(m, &raw->section.first, &raw->section.second, &raw->hasSection);
    if (k == ":submenu") return ReadVariantPair(m, &raw->submenu.first, &raw->submenu.second, &raw->hasSubmenu);
    return sd_bus_message_skip(m, "v") >= 0;
  });
}

// Reads Start's answer a(uuaa{sv}) into menus, noting every group that a link names.
bool ReadMenus(sd_bus_message* m, GtkMenus* menus, std::size_t* rawItems, std::set<std::uint32_t>* linked,
               std::string* error) {
  const std::string broken = "org.gtk.Menus.Start gave an answer of the wrong form";
  if (sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "(uuaa{sv})") <= 0) {
    *error = broken;
    return false;
  }
  int r;
  while ((r = sd_bus_message_enter_container(m, SD_BUS_TYPE_STRUCT, "uuaa{sv}")) > 0) {
    GtkMenuId id{};
    if (sd_bus_message_read(m, "uu", &id.first, &id.second) <= 0 ||
        sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "a{sv}") <= 0) {
      *error = broken;
      return false;
    }
    std::vector<GtkRawItem> items;
    while ((r = sd_bus_message_at_end(m, 0)) == 0) {
      if (++*rawItems > kMaxRawItems) {
        *error = "the menu has more than " + std::to_string(kMaxItems) + " items";
        return false;
      }
      GtkRawItem raw;
      if (!ReadRawItem(m, &raw)) {
        *error = broken;
        return false;
      }
      if (raw.hasSection) linked->insert(raw.section.first);
      if (raw.hasSubmenu) linked->insert(raw.submenu.first);
      items.push_back(std::move(raw));
    }
    if (r < 0 || sd_bus_message_exit_container(m) < 0 || sd_bus_message_exit_container(m) < 0) {
      *error = broken;
      return false;
    }
    // A menu given twice keeps its first answer.
    menus->emplace(id, std::move(items));
  }
  if (r < 0) *error = broken;
  return r >= 0;
}

// Reads DescribeAll's answer a{s(bgav)} into actions under prefix.
bool ReadActions(sd_bus_message* m, const std::string& prefix, GtkActions* actions) {
  if (sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "{s(bgav)}") <= 0) return false;
  int r;
  std::size_t count = 0;
  while ((r = sd_bus_message_enter_container(m, SD_BUS_TYPE_DICT_ENTRY, "s(bgav)")) > 0) {
    const char* name = nullptr;
    const char* parameterType = nullptr;
    int enabled = 1;
    GtkAction action;
    if (sd_bus_message_read(m, "s", &name) <= 0 || sd_bus_message_enter_container(m, SD_BUS_TYPE_STRUCT, "bgav") <= 0 ||
        sd_bus_message_read(m, "bg", &enabled, &parameterType) <= 0 ||
        sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "v") <= 0)
      return false;
    action.enabled = enabled != 0;
    // The state is the array's one value, when there is one; a state of another type is no check.
    if (sd_bus_message_at_end(m, 0) == 0) {
      std::string contents = VariantContents(m);
      bool matched = false;
      bool ok = contents == "b"   ? ReadVariantBool(m, &action.boolState, &action.hasBoolState)
                : contents == "s" ? ReadVariantString(m, &action.stringState, &action.hasStringState)
                                  : ReadVariantBool(m, &action.boolState, &matched);
      if (!ok) return false;
    }
    if (!SkipRest(m) || sd_bus_message_exit_container(m) < 0 || sd_bus_message_exit_container(m) < 0 ||
        sd_bus_message_exit_container(m) < 0)
      return false;
    // The actions beyond what a menu can use are not kept.
    if (++count <= kMaxRawItems) actions->byName[prefix + "." + name] = action;
  }
  return r >= 0 && sd_bus_message_exit_container(m) >= 0;
}

// The array of group numbers for Start and End.
Arguments GroupList(const std::vector<std::uint32_t>& groups) {
  return [&groups](sd_bus_message* m) {
    return sd_bus_message_append_array(m, 'u', groups.data(), groups.size() * sizeof groups[0]);
  };
}

}  // namespace

bool BuildGtkTree(const GtkMenus& menus, const GtkActions& actions, MenuTree* tree, std::string* error) {
  *tree = MenuTree();
  GtkLayout layout{menus, actions, tree, error, {}, {}};
  int bar = -1;
  return layout.LevelFor({0, 0}, 0, &bar);
}

bool ReadGtkMenu(sd_bus* bus, const GtkSource& source, Deadline deadline, MenuTree* tree, std::string* error) {
  const char* kMenus = "org.gtk.Menus";
  GtkMenus menus;
  std::set<std::uint32_t> asked, linked{0};
  std::vector<std::uint32_t> started;
  std::size_t rawItems = 0;
  bool ok = true;
  // Group 0 holds the menu bar; each answer may name groups of sub-menus
  // and sections, asked for together in the next round.
  for (int round = 0; ok && round <= kMaxDepth + 1; ++round) {
    std::vector<std::uint32_t> groups;
    for (std::uint32_t g : linked)
      if (!asked.count(g)) groups.push_back(g);
    if (groups.empty()) break;
    if (asked.size() + groups.size() > kMaxLevels) {
      *error = "the menu has more than " + std::to_string(kMaxLevels) + " sub-menus";
      ok = false;
      break;
    }
    asked.insert(groups.begin(), groups.end());
    Reply reply;
    ok = CallMethod(bus, source.busName, source.menuBarPath, kMenus, "Start", GroupList(groups), deadline, &reply, error);
    if (!ok) break;
    started.insert(started.end(), groups.begin(), groups.end());
    ok = ReadMenus(reply.get(), &menus, &rawItems, &linked, error);
  }
  // The export keeps each group up to date for us until we say we are done.
  if (!started.empty()) CallWithoutReply(bus, source.busName, source.menuBarPath, kMenus, "End", GroupList(started));
  if (!ok) return false;
  if (!menus.count({0, 0})) {
    *error = "org.gtk.Menus at " + source.menuBarPath + " gave no menu bar";
    return false;
  }

  // The actions' states: "app." at the application, "win." at the window,
  // any other group (appmenu-gtk-module's "unity.") beside the menu bar.
  GtkActions actions;
  std::map<std::string, std::string> pathOf;
  for (const auto& [id, items] : menus)
    for (const GtkRawItem& raw : items) {
      std::size_t dot = raw.action.find('.');
      if (dot == std::string::npos || pathOf.size() >= 16) continue;
      std::string prefix = raw.action.substr(0, dot);
      pathOf[prefix] = prefix == "app" ? source.applicationPath : prefix == "win" ? source.windowPath : source.menuBarPath;
    }
  for (const auto& [prefix, path] : pathOf) {
    if (path.empty()) continue;
    Reply reply;
    std::string ignored;
    // A group that cannot be read leaves its items as they are: the menu still shows.
    if (!CallMethod(bus, source.busName, path, "org.gtk.Actions", "DescribeAll", nullptr, deadline, &reply, &ignored))
      continue;
    if (ReadActions(reply.get(), prefix, &actions)) actions.prefixesRead.insert(prefix);
  }
  return BuildGtkTree(menus, actions, tree, error);
}

}  // namespace linuxmenu
