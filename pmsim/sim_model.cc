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
  std::unordered_set<HWND> reached;
  std::vector<HWND> pending(desk.top.begin(), desk.top.end());
  while (!pending.empty()) {
    HWND h = pending.back();
    pending.pop_back();
    SimWindow* win = FindLiveWindow(desk, h);
    if (!win || !reached.insert(h).second) continue;
    pending.insert(pending.end(), win->children.begin(), win->children.end());
    for (const SimMenuItem& item : win->items)
      if (item.submenu) pending.push_back(item.submenu);
  }
  for (SimWindow& win : desk.windows)
    if (!win.destroyed && win.parent == 0 && !reached.count(win.hwnd)) DestroyWindowTree(desk, win.hwnd);
}
