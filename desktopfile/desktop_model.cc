// Lookups and walks over the desktop of a desktop file.
#include "desktop_model.h"

#include <algorithm>
#include <unordered_set>

namespace {

const SimWindowMore kNoMore;
const SimTexts kNoTexts;
const SimWindowLists kNoLists;
const std::vector<HWND> kNoChildren;

}  // namespace

std::size_t SimHandleIndex::FindIn(const std::vector<Run>& runs, HWND h) {
  // The last run that begins at h or below.
  auto it = std::upper_bound(runs.begin(), runs.end(), h, [](HWND v, const Run& r) { return v < r.first; });
  if (it == runs.begin()) return npos;
  --it;
  std::uint64_t offset = (std::uint64_t)h - it->first;
  return offset < it->count ? it->pos + (std::size_t)offset : npos;
}

bool SimHandleIndex::Append(std::vector<Run>& runs, HWND h, std::size_t pos) {
  if (!runs.empty()) {
    Run& last = runs.back();
    std::uint64_t end = (std::uint64_t)last.first + last.count;
    std::uint64_t posEnd = (std::uint64_t)last.pos + last.count;
    if (h == end && pos == posEnd) {
      ++last.count;
      return true;
    }
    if (h < end || pos < posEnd) return false;
  }
  runs.push_back({h, (std::uint32_t)pos, 1});
  return true;
}

std::size_t SimHandleIndex::Find(HWND h) const {
  if (!named_.empty()) {
    auto it = named_.find(h);
    if (it != named_.end()) return it->second;
  }
  std::size_t at = FindIn(runs_, h);
  return at != npos || namedRuns_.empty() ? at : FindIn(namedRuns_, h);
}

bool SimHandleIndex::AddNamed(HWND h, std::size_t pos, std::size_t* at) {
  std::size_t there = Find(h);
  if (there != npos) {
    *at = there;
    return false;
  }
  // A file's handles usually go up with its windows: a run holds them all.
  if (!Append(namedRuns_, h, pos)) named_.emplace(h, (std::uint32_t)pos);
  return true;
}

void SimHandleIndex::Add(HWND h, std::size_t pos) {
  if (!Append(runs_, h, pos)) named_.emplace(h, (std::uint32_t)pos);
}

namespace {

bool Direct(const SimWindow& w) { return w.Has(SimWindow::kDirectTexts) || w.Has(SimWindow::kDirectLists); }

}  // namespace

const SimWindowMore& SimDesktop::Info(const SimWindow& w) const {
  return w.more && !Direct(w) ? windows.more[w.more - 1] : kNoMore;
}

SimWindowMore& SimDesktop::More(SimWindow& w) {
  if (!w.more || Direct(w)) {
    // A window that numbers its texts or lists directly gets its block now, which numbers them instead.
    SimWindowMore& m = windows.more.emplace_back();
    if (w.Has(SimWindow::kDirectTexts)) m.texts = w.more;
    if (w.Has(SimWindow::kDirectLists)) m.lists = w.more;
    w.Set(SimWindow::kDirectTexts, false);
    w.Set(SimWindow::kDirectLists, false);
    w.more = (std::uint32_t)windows.more.size();
  }
  return windows.more[w.more - 1];
}

// The place (+ 1) of the window's texts, or 0.
static std::uint32_t TextsOf(const SimDesktop& desk, const SimWindow& w) {
  return w.Has(SimWindow::kDirectTexts) ? w.more : desk.Info(w).texts;
}

// The place (+ 1) of the window's lists, or 0.
static std::uint32_t ListsOf(const SimDesktop& desk, const SimWindow& w) {
  return w.Has(SimWindow::kDirectLists) ? w.more : desk.Info(w).lists;
}

const std::string& SimDesktop::Text(const SimWindow& w) const {
  std::uint32_t t = TextsOf(*this, w);
  return t ? windowTexts[t - 1].text : kNoTexts.text;
}

const SimComment& SimDesktop::Comment(const SimWindow& w) const {
  std::uint32_t t = TextsOf(*this, w);
  return t ? windowTexts[t - 1].comment : kNoTexts.comment;
}

SimTexts& SimDesktop::Texts(SimWindow& w) {
  if (std::uint32_t t = TextsOf(*this, w)) return windowTexts[t - 1];
  windowTexts.emplace_back();
  auto t = (std::uint32_t)windowTexts.size();
  if (!w.more) {
    w.more = t;
    w.Set(SimWindow::kDirectTexts, true);
  } else {
    More(w).texts = t;
  }
  return windowTexts[t - 1];
}

const SimItemList& SimDesktop::Items(const SimWindow& w) const {
  std::uint32_t l = ListsOf(*this, w);
  return l ? windows.lists[l - 1].items : kNoLists.items;
}

SimItemList& SimDesktop::MutableItems(SimWindow& w) {
  if (std::uint32_t l = ListsOf(*this, w)) return windows.lists[l - 1].items;
  windows.lists.emplace_back();
  auto l = (std::uint32_t)windows.lists.size();
  if (!w.more) {
    w.more = l;
    w.Set(SimWindow::kDirectLists, true);
  } else {
    More(w).lists = l;
  }
  return windows.lists[l - 1].items;
}

const SimSparseVector<SimPosted>& SimDesktop::Posted(const SimWindow& w) const {
  std::uint32_t l = ListsOf(*this, w);
  return l ? windows.lists[l - 1].posted : kNoLists.posted;
}

SimSparseVector<SimPosted>& SimDesktop::MutablePosted(SimWindow& w) {
  MutableItems(w);
  return windows.lists[ListsOf(*this, w) - 1].posted;
}

const std::vector<HWND>* SimChildTable::Find(HWND parent) const {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), parent, [](const Entry& e, HWND h) { return e.parent < h; });
  return it != entries_.end() && it->parent == parent ? &it->children : nullptr;
}

std::vector<HWND>& SimChildTable::Get(HWND parent) {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), parent, [](const Entry& e, HWND h) { return e.parent < h; });
  if (it == entries_.end() || it->parent != parent) it = entries_.insert(it, Entry{parent, {}});
  return it->children;
}

void SimChildTable::Make(std::vector<std::pair<HWND, std::uint32_t>> counts) {
  std::sort(counts.begin(), counts.end());
  std::vector<Entry> made;
  made.reserve(entries_.size() + counts.size());
  auto old = entries_.begin();
  for (const auto& [parent, n] : counts) {
    while (old != entries_.end() && old->parent < parent) made.push_back(std::move(*old++));
    made.push_back(Entry{parent, {}});
    made.back().children.reserve(n);
  }
  while (old != entries_.end()) made.push_back(std::move(*old++));
  entries_ = std::move(made);
}

const std::vector<HWND>& SimDesktop::Children(const SimWindow& w) const {
  if (children.empty()) return kNoChildren;
  const std::vector<HWND>* list = children.Find(w.hwnd);
  return list ? *list : kNoChildren;
}

std::vector<HWND>& SimDesktop::MutableChildren(const SimWindow& w) { return children.Get(w.hwnd); }

void SimDesktop::SetProcess(SimWindow& w, ULONG pid, ULONG tid) {
  if (pid == 1 && tid == 1) {
    w.setProc(0);
    return;
  }
  std::uint64_t key = (std::uint64_t)pid << 32 | tid;
  auto [it, added] = procIndex.emplace(key, (std::uint32_t)procs.size());
  if (added) procs.emplace_back(pid, tid);
  w.setProc(it->second);
}

const SimTexts& SimDesktop::ItemTexts(const SimMenuItem& item) const {
  return item.texts ? itemTexts[item.texts - 1] : kNoTexts;
}

SimTexts& SimDesktop::MutableItemTexts(SimMenuItem& item) {
  if (!item.texts) {
    itemTexts.emplace_back();
    item.texts = (std::uint32_t)itemTexts.size();
  }
  return itemTexts[item.texts - 1];
}

std::size_t SimDesktop::AddWindow(SimWindow w) { return windows.Add(w); }

// Returns the live window with this handle, or nullptr.
SimWindow* FindLiveWindow(SimDesktop& desk, HWND hwnd) {
  std::size_t at = desk.index.Find(hwnd);
  if (at == SimHandleIndex::npos) return nullptr;
  SimWindow& win = desk.windows.Record(at);
  return win.destroyed() ? nullptr : &win;
}

// Returns the list of siblings that holds win, or nullptr for a parentless sub-menu.
std::vector<HWND>* SiblingList(SimDesktop& desk, const SimWindow& win) {
  if (win.parent == HWND_DESKTOP) return &desk.top;
  SimWindow* parent = FindLiveWindow(desk, win.parent);
  return parent ? &desk.MutableChildren(*parent) : nullptr;
}

// Searches this level first, then the sub-menus depth first, with an explicit
// stack so that long chains of sub-menus cannot exhaust the call stack.
SimItemRef FindMenuItem(SimDesktop& desk, SimWindow& menu, USHORT id, bool deep) {
  auto atLevel = [id, &desk](SimWindow& m) -> SimItemRef {
    const SimItemList& items = desk.Items(m);
    for (std::size_t i = 0; i < items.size(); ++i)
      if (items[i].id == id) return {&m, i};
    return {};
  };
  SimItemRef found = atLevel(menu);
  if (found.menu || !deep) return found;
  struct Frame { SimWindow* menu; std::size_t next; };
  std::unordered_set<HWND> visited{menu.hwnd};
  std::vector<Frame> stack{{&menu, 0}};
  while (!stack.empty()) {
    Frame& top = stack.back();
    const SimItemList& items = desk.Items(*top.menu);
    if (top.next >= items.size()) { stack.pop_back(); continue; }
    HWND sub = items[top.next++].submenu;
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
    win->Set(SimWindow::kDestroyed, true);
    const std::vector<HWND>& children = desk.Children(*win);
    pending.insert(pending.end(), children.begin(), children.end());
  }
}

// Marks every live window reachable from the desktop (children and sub-menus),
// then destroys the parentless menus left unmarked.
void DestroyUnreachableMenus(SimDesktop& desk) {
  bool anyParentless = false;
  for (const SimWindow& win : desk.windows) anyParentless = anyParentless || (!win.destroyed() && win.parent == 0);
  if (!anyParentless) return;  // nothing could be unreachable
  std::vector<char> reached(desk.windows.size(), 0);  // by position in desk.windows
  std::vector<HWND> pending(desk.top.begin(), desk.top.end());
  while (!pending.empty()) {
    HWND h = pending.back();
    pending.pop_back();
    std::size_t at = desk.index.Find(h);
    if (at == SimHandleIndex::npos || desk.windows.Record(at).destroyed() || reached[at]) continue;
    reached[at] = 1;
    const SimWindow& win = desk.windows.Record(at);
    const std::vector<HWND>& children = desk.Children(win);
    pending.insert(pending.end(), children.begin(), children.end());
    for (const SimMenuItem& item : desk.Items(win))
      if (item.submenu) pending.push_back(item.submenu);
  }
  bool any = false;
  for (std::size_t i = 0; i < desk.windows.size(); ++i) {
    SimWindow& win = desk.windows.Record(i);
    if (!win.destroyed() && win.parent == 0 && !reached[i]) {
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
    if (!win.destroyed())
      for (const SimMenuItem& item : desk.Items(win))
        if (item.submenu) ++desk.menuRefs[item.submenu];
  desk.menuRefsCounted = true;
}

}  // namespace

void DeleteMenuItem(SimDesktop& desk, SimWindow& menu, std::size_t pos) {
  if (!desk.menuRefsCounted) CountMenuRefs(desk);
  SimItemList& items = desk.MutableItems(menu);
  HWND sub = items[pos].submenu;
  items.erase(items.begin() + (std::ptrdiff_t)pos);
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
      const std::vector<HWND>& children = desk.Children(*win);
      tree.insert(tree.end(), children.begin(), children.end());
      for (const SimMenuItem& item : desk.Items(*win)) {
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
