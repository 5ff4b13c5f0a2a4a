// The discovery of the desktop's children, the top-level clients: from an
// EWMH window manager's stacking list when it is trustworthy, else by
// probing the root's children for their clients a batch at a time, as ICCCM
// says; and the active client.
#include "client_discovery.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "root_lists.h"
#include "window_facts.h"
#include "x11_ops.h"
#include "x11_run.h"

namespace {

// Whether the window manager of the root's _NET_SUPPORTING_WM_CHECK still
// runs (its properties stay behind when it ends): its check window names
// itself. The question goes out with whatever the caller sends next.
void AskWmCheck(X11Run& run, PropertyAnswer* verify) {
  std::vector<std::uint32_t> check = PropertyValues(&run.clients.checkWindow);
  if (run.display.wmRunning && !check.empty() && check[0] != 0)
    AskProperty(run.display, verify, check[0], run.display.ewmh._NET_SUPPORTING_WM_CHECK, 1);
}

// Takes the answer of AskWmCheck: an EWMH window manager, with what it supports, or none.
bool ReadWmCheck(X11Run& run, PropertyAnswer* verify) {
  X11Display& d = run.display;
  std::vector<std::uint32_t> check = PropertyValues(&run.clients.checkWindow);
  std::vector<std::uint32_t> self = PropertyValues(verify);
  d.ewmhWm = !check.empty() && !self.empty() && self[0] == check[0] && check[0] != 0;
  d.supported.clear();
  if (d.ewmhWm)
    for (std::uint32_t a : PropertyValues(&run.clients.supported)) d.supported.push_back(a);
  return d.ewmhWm;
}

// The clients from an EWMH window manager's stacking list, top first, then
// our withdrawn windows; false when there is no such list or its window
// manager no longer runs.
bool ClientsFromStackingList(X11Run& run, std::vector<xcb_window_t>* clients) {
  X11Display& d = run.display;
  xcb_get_property_reply_t* stacking = run.clients.stacking.Get();
  PropertyAnswer verify;
  AskWmCheck(run, &verify);
  if (!verify.Asked() || !stacking || stacking->type != XCB_ATOM_WINDOW) {
    // No list to use; the window manager may still understand EWMH's requests.
    if (verify.Asked()) ReadWmCheck(run, &verify);
    return false;
  }
  // Taken for an EWMH window manager while its clients are asked about (the
  // check is answered in the same batch); undone below if it is stale.
  d.ewmhWm = true;
  std::vector<std::uint32_t> values = PropertyValues(&run.clients.stacking);
  std::vector<xcb_window_t> stack = ListedOnce(run, std::vector<std::uint32_t>(values.rbegin(), values.rend()));
  const std::unordered_set<xcb_window_t> inStack(stack.begin(), stack.end());
  std::unordered_set<xcb_window_t> seen = inStack;
  *clients = stack;
  // Our withdrawn windows follow, before their marks are read (which come
  // back with the first batch); the unmarked are dropped below.
  for (xcb_window_t w : run.lists.hiddenList)
    if (seen.insert(w).second) clients->push_back(w);
  for (xcb_window_t w : *clients) Learn(run, w, d.root, 0, true, w);
  // The first clients are asked about with the check, in the same batch.
  if (!clients->empty()) AskAhead(run, Facts(run, clients->front()));
  if (!ReadWmCheck(run, &verify)) {
    // A stale list: forget what was asked, and look for the clients as ICCCM says.
    run.facts.windows.clear();
    run.facts.levels.clear();
    run.facts.batches.clear();
    clients->clear();
    ReadListsAgain(run);
    return false;
  }
  std::unordered_set<xcb_window_t> unmarked;
  for (xcb_window_t w : run.lists.hiddenList)
    if (!HasMark(Facts(run, w).hiddenMark) && !inStack.count(w)) unmarked.insert(w);
  if (unmarked.empty()) return true;
  auto isUnmarked = [&](xcb_window_t w) { return unmarked.count(w) != 0; };
  clients->erase(std::remove_if(clients->begin(), clients->end(), isUnmarked), clients->end());
  std::vector<xcb_window_t>& top = run.facts.levels[0];
  top.erase(std::remove_if(top.begin(), top.end(), isUnmarked), top.end());
  Reindex(run, 0);
  for (xcb_window_t w : unmarked) {
    WindowFacts& f = Facts(run, w);
    f.level = -1;
    f.topLevel = false;
  }
  return true;
}

// The clients found below the next root children, as many as a batch asks
// about, appended to the desktop's children: each root child's first window
// with WM_STATE, level by level; with no window manager, the mapped root
// children themselves. Withdrawn windows of ours are clients too. The first
// new client's batch is asked at once.
void ProbeRootChildren(X11Run& run) {
  X11Display& d = run.display;
  const std::size_t from = run.clients.probed;
  const std::size_t to = std::min(run.clients.roots.size(), from + BatchSize(run));
  run.clients.probed = to;
  const std::vector<xcb_window_t> roots(run.clients.roots.begin() + from, run.clients.roots.begin() + to);
  struct Probe {
    xcb_window_t rootChild;
    xcb_window_t window;
  };
  std::vector<Probe> probes;
  for (xcb_window_t r : roots) {
    WindowFacts& f = Facts(run, r);
    if (!f.wmState.Asked()) AskProperty(run.display, &f.wmState, r, d.atoms.wmState, 2);
    if (!f.attributes.Asked()) f.attributes.Ask(run.display, xcb_get_window_attributes(d.c, r).sequence);
    if (!f.tree.Asked()) f.tree.Ask(run.display, xcb_query_tree(d.c, r).sequence);
    probes.push_back({r, r});
  }
  std::unordered_map<xcb_window_t, xcb_window_t> found;
  for (int depth = 0; depth < kClientSearchDepth && !probes.empty(); ++depth) {
    std::vector<Probe> next;
    for (const Probe& p : probes) {
      if (found.count(p.rootChild)) continue;
      WindowFacts& f = Facts(run, p.window);
      if (HasMark(f.wmState)) {
        found[p.rootChild] = p.window;
        continue;
      }
      // Override-redirect windows (menus, tooltips) are no window manager's.
      if (depth == 0 && f.attributes.Get() && f.attributes.Get()->override_redirect) continue;
      for (xcb_window_t child : TopmostFirst(f.tree.Get())) {
        WindowFacts& g = Facts(run, child);
        if (!g.wmState.Asked()) AskProperty(run.display, &g.wmState, child, d.atoms.wmState, 2);
        if (!g.tree.Asked()) g.tree.Ask(run.display, xcb_query_tree(d.c, child).sequence);
        next.push_back({p.rootChild, child});
      }
    }
    probes.swap(next);
  }
  // Each client's frame is the root child it was found below (or itself).
  const std::unordered_set<xcb_window_t> hidden(HiddenByUs(run).begin(), HiddenByUs(run).end());
  std::vector<xcb_window_t> clients, frames;
  for (xcb_window_t r : roots) {
    auto it = found.find(r);
    if (it != found.end()) {
      clients.push_back(it->second);
      frames.push_back(r);
      continue;
    }
    xcb_get_window_attributes_reply_t* a = Facts(run, r).attributes.Get();
    if (!a) continue;
    bool ours = hidden.count(r) != 0;
    bool plain = !d.wmRunning && !a->override_redirect && a->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT &&
                 a->map_state != XCB_MAP_STATE_UNMAPPED;
    if (ours || plain) {
      clients.push_back(r);
      frames.push_back(r);
    }
  }
  // Met as a probe: now the client gets its place.
  for (std::size_t i = 0; i < clients.size(); ++i) {
    Learn(run, clients[i], d.root, 0, true, frames[i]);
    run.clients.top.push_back(clients[i]);
  }
  if (!clients.empty()) AskAhead(run, Facts(run, clients.front()));
}

}  // namespace

// The root's properties (our lists among them) and child list, in one batch.
void AskDesktop(X11Run& run) {
  X11Display& d = run.display;
  AskProperty(run.display, &run.clients.checkWindow, d.root, d.ewmh._NET_SUPPORTING_WM_CHECK, 1);
  AskProperty(run.display, &run.clients.supported, d.root, d.ewmh._NET_SUPPORTED, 1024);
  AskProperty(run.display, &run.clients.stacking, d.root, d.ewmh._NET_CLIENT_LIST_STACKING, 1 << 16);
  AskProperty(run.display, &run.clients.active, d.root, d.ewmh._NET_ACTIVE_WINDOW, 1);
  AskOurLists(run);
  run.clients.rootTree.Ask(run.display, xcb_query_tree(d.c, d.root).sequence);
}

// Built once per run, from the stacking list when it is trustworthy, else
// from the root's children, the first batch of them.
const std::vector<xcb_window_t>& TopLevelClients(X11Run& run) {
  if (run.clients.topKnown) return run.clients.top;
  run.clients.topKnown = true;
  ReadLists(run);
  std::vector<xcb_window_t> clients;
  if (ClientsFromStackingList(run, &clients)) {
    run.clients.top = clients;
  } else {
    run.clients.top.clear();
    run.clients.roots = TopmostFirst(run.clients.rootTree.Get());
    run.clients.probed = 0;
    MoreTopLevelClients(run);
  }
  return run.clients.top;
}

// A batch of root children at a time, until one holds a client.
bool MoreTopLevelClients(X11Run& run) {
  TopLevelClients(run);
  const std::size_t before = run.clients.top.size();
  while (run.clients.top.size() == before && run.clients.probed < run.clients.roots.size()) ProbeRootChildren(run);
  return run.clients.top.size() > before;
}

// Found once per run.
xcb_window_t ActiveClient(X11Run& run) {
  if (run.clients.activeKnown) return run.clients.activeClient;
  run.clients.activeKnown = true;
  X11Display& d = run.display;
  xcb_window_t active = 0;
  if (d.ewmhWm) {
    std::vector<std::uint32_t> v = PropertyValues(&run.clients.active);
    if (!v.empty()) active = v[0];
  } else {
    // The focus may be in a client's child, or on its frame.
    xcb_window_t w = d.focus;
    auto it = run.facts.windows.find(w);
    while (it != run.facts.windows.end() && it->second->level > 0) it = run.facts.windows.find(it->second->parent);
    if (it != run.facts.windows.end() && it->second->level == 0) active = it->first;
    for (xcb_window_t client : run.clients.top)
      if (Facts(run, client).frame == w) active = client;
  }
  run.clients.activeClient = active;
  return active;
}
