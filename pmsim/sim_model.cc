// Lookups and walks over the simulated desktop.
#include "sim_model.h"

#include <algorithm>
#include <unordered_set>

// Returns the live window with this handle, or nullptr.
SimWindow* FindLiveWindow(SimDesktop& desk, HWND hwnd) {
  auto it = desk.index.find(hwnd);
  if (it == desk.index.end()) return nullptr;
  SimWindow& win = desk.windows[it->second];
  return win.destroyed ? nullptr : &win;
}

// Returns the list of siblings that holds win, or nullptr for a parentless sub-menu.
std::vector<HWND>* SiblingList(SimDesktop& desk, const SimWindow& win) {
  if (win.parent == HWND_DESKTOP) return &desk.top;
  SimWindow* parent = FindLiveWindow(desk, win.parent);
  return parent ? &parent->children : nullptr;
}

// Searches this level first, then the sub-menus depth first, with an explicit
// stack so that long chains of sub-menus cannot exhaust the call stack.
SimItemRef FindMenuItem(SimDesktop& desk, SimWindow& menu, USHORT id, bool deep) {
  auto atLevel = [id](SimWindow& m) -> SimItemRef {
    for (std::size_t i = 0; i < m.items.size(); ++i)
      if (m.items[i].id == id) return {&m, i};
    return {};
  };
  SimItemRef found = atLevel(menu);
  if (found.menu || !deep) return found;
  struct Frame { SimWindow* menu; std::size_t next; };
  std::unordered_set<HWND> visited{menu.hwnd};
  std::vector<Frame> stack{{&menu, 0}};
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next >= top.menu->items.size()) { stack.pop_back(); continue; }
    HWND sub = top.menu->items[top.next++].submenu;
    if (!sub || !visited.insert(sub).second) continue;  // a cycle leads back: already searched
    SimWindow* subMenu = FindLiveWindow(desk, sub);
    if (!subMenu) continue;
    found = atLevel(*subMenu);
    if (found.menu) return found;
    stack.push_back({subMenu, 0});  // 'top' is not used after this push
  }
  return {};
}

// Marks hwnd and all its descendants destroyed and unlinks hwnd from its parent.
void DestroyWindowTree(SimDesktop& desk, HWND hwnd) {
  SimWindow* root = FindLiveWindow(desk, hwnd);
  if (!root) return;
  if (std::vector<HWND>* siblings = SiblingList(desk, *root))
    siblings->erase(std::remove(siblings->begin(), siblings->end(), hwnd), siblings->end());
  std::vector<HWND> pending{hwnd};
  while (!pending.empty()) {
    SimWindow* win = FindLiveWindow(desk, pending.back());
    pending.pop_back();
    if (!win) continue;
    win->destroyed = true;
    pending.insert(pending.end(), win->children.begin(), win->children.end());
  }
}

// Marks every live window reachable from the desktop (children and sub-menus),
// then destroys the parentless menus left unmarked.
void DestroyUnreachableMenus(SimDesktop& desk) {
  bool anyParentless = false;
  for (const SimWindow& win : desk.windows) anyParentless = anyParentless || (!win.destroyed && win.parent == 0);
  if (!anyParentless) return;  // nothing could be unreachable
  std::vector<char> reached(desk.windows.size(), 0);  // by position in desk.windows
  std::vector<HWND> pending(desk.top.begin(), desk.top.end());
  while (!pending.empty()) {
    HWND h = pending.back();
    pending.pop_back();
    auto it = desk.index.find(h);
    if (it == desk.index.end() || desk.windows[it->second].destroyed || reached[it->second]) continue;
    reached[it->second] = 1;
    const SimWindow& win = desk.windows[it->second];
    pending.insert(pending.end(), win.children.begin(), win.children.end());
    for (const SimMenuItem& item : win.items)
      if (item.submenu) pending.push_back(item.submenu);
  }
  bool any = false;
  for (std::size_t i = 0; i < desk.windows.size(); ++i) {
    SimWindow& win = desk.windows[i];
    if (!win.destroyed && win.parent == 0 && !reached[i]) {
      DestroyWindowTree(desk, win.hwnd);
      any = true;
    }
  }
  if (any) desk.menuRefsCounted = false;  // counts from destroyed menus are gone
}

namespace {

// Counts, for every window, the items of live menus that refer to it.
void CountMenuRefs(SimDesktop& desk) {
  desk.menuRefs.clear();
  for (const SimWindow& win : desk.windows)
    if (!win.destroyed)
      for (const SimMenuItem& item : win.items)
        if (item.submenu) ++desk.menuRefs[item.submenu];
  desk.menuRefsCounted = true;
}

}  // namespace

void DeleteMenuItem(SimDesktop& desk, SimWindow& menu, std::size_t pos) {
  if (!desk.menuRefsCounted) CountMenuRefs(desk);
  HWND sub = menu.items[pos].submenu;
  menu.items.erase(menu.items.begin() + (std::ptrdiff_t)pos);
  if (!sub) return;
  long left = --desk.menuRefs[sub];
  SimWindow* held = FindLiveWindow(desk, sub);
  if (!held || held->parent != 0) return;  // only a sub-menu that belongs to no window goes
  if (left > 0) {
    // Still referred to: perhaps only from menus that are themselves no
    // longer reachable (a cycle); only a walk over the desktop can tell.
    DestroyUnreachableMenus(desk);
    return;
  }
  // Nothing refers to it: it goes, and so does each sub-menu that only the
  // menus going with it referred to.
  std::vector<HWND> going{sub};
  bool stillReferred = false;  // a sub-menu below kept a reference, perhaps only from a cycle
  while (!going.empty()) {
    HWND h = going.back();
    going.pop_back();
    if (!FindLiveWindow(desk, h)) continue;
    std::vector<HWND> tree{h};
    for (std::size_t i = 0; i < tree.size(); ++i) {
      SimWindow* win = FindLiveWindow(desk, tree[i]);
      if (!win) continue;
      tree.insert(tree.end(), win->children.begin(), win->children.end());
      for (const SimMenuItem& item : win->items) {
        if (!item.submenu) continue;
        SimWindow* next = FindLiveWindow(desk, item.submenu);
        long refs = --desk.menuRefs[item.submenu];
        if (!next || next->parent != 0) continue;  // only a sub-menu that belongs to no window goes
        if (refs == 0) going.push_back(item.submenu);
        else stillReferred = true;
      }
    }
    DestroyWindowTree(desk, h);
  }
  // Sub-menus below that refer to each other each keep a reference from the
  // other; only a walk over the desktop tells that nothing reaches them.
  if (stillReferred) DestroyUnreachableMenus(desk);
}
