// The windows of the display as one run sees them. Questions go out in
// batches: the root's facts at the start, the top-level clients' facts when
// the first enumeration begins, and each further level's facts when the
// first window of the level above is asked for its children, so that the
// number of waits on the server grows with the depth of the window tree, not
// with the number of windows.
#include "x11_desktop.h"

#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "error_record.h"
#include "window_text.h"
#include "journal.h"
#include "x11_errors.h"
#include "x11_ops.h"

namespace {

// The title part asked for with a window's first questions: more than the
// 299 bytes that the window table takes. A caller that wants more (a
// capture) gets the rest asked for, up to the longest title that a run
// reads, 1 MiB.
constexpr std::uint32_t kTitleLongs = 80;
constexpr std::uint32_t kLongestTitleLongs = (1u << 20) / 4;
// The most entries of one of our lists on the root that a run reads (a
// list with more is read in part and never rewritten, see TidyOurLists).
constexpr std::uint32_t kOurListLongs = 1 << 16;
// How deep below a root child the client window is looked for (ICCCM's search).
constexpr int kClientSearchDepth = 4;

struct Desktop {
  std::unordered_map<xcb_window_t, std::unique_ptr<WindowFacts>> facts;
  std::vector<std::vector<xcb_window_t>> levels;  // levels[0]: the top-level clients
  bool topKnown = false;
  std::vector<xcb_window_t> top;

  PropertyAnswer checkWindow, supported, stacking, active, hidden, kept;
  Answer<xcb_query_tree_reply_t> rootTree;
  bool listsRead = false, marksRead = false;
  std::vector<xcb_window_t> hiddenList, keptList;
  // Entries of our root lists are to go at the end of the run (see TidyOurLists).
  bool tidy = false;
  bool activeKnown = false;
  xcb_window_t activeClient = 0;
};

// Held by pointer: a run's desktop is dropped whole (its answers unread are discarded).
std::unique_ptr<Desktop> g_current = std::make_unique<Desktop>();
Desktop& D() { return *g_current; }

// The children of a query-tree answer, topmost first (X lists them bottom first).
std::vector<xcb_window_t> TopmostFirst(xcb_query_tree_reply_t* reply) {
  std::vector<xcb_window_t> children;
  if (!reply) return children;
  const xcb_window_t* p = xcb_query_tree_children(reply);
  children.assign(p, p + xcb_query_tree_children_length(reply));
  std::reverse(children.begin(), children.end());
  return children;
}

// Sends every question that the table, the selection and the dump will ask of the window.
void AskAbout(WindowFacts& f) {
  X11Display& d = Xd();
  xcb_connection_t* c = d.c;
  if (!f.netName.Asked()) AskProperty(&f.netName, f.window, d.ewmh._NET_WM_NAME, kTitleLongs);
  if (!f.transient.Asked()) AskProperty(&f.transient, f.window, XCB_ATOM_WM_TRANSIENT_FOR, 1);
  if (!f.geometry.Asked()) f.geometry.Ask(xcb_get_geometry(c, f.window).sequence);
  if (!f.tree.Asked()) f.tree.Ask(xcb_query_tree(c, f.window).sequence);
  if (f.topLevel) {
    // An EWMH window manager says iconic with _NET_WM_STATE_HIDDEN; others say it in WM_STATE.
    if (!d.ewmhWm && !f.wmState.Asked()) AskProperty(&f.wmState, f.window, d.atoms.wmState, 2);
    if (!f.netState.Asked()) AskProperty(&f.netState, f.window, d.ewmh._NET_WM_STATE, 32);
    if (!f.where.Asked()) f.where.Ask(xcb_translate_coordinates(c, f.window, d.root, 0, 0).sequence);
    if (f.frame != f.window && f.frame != 0 && !f.frameGeometry.Asked())
      f.frameGeometry.Ask(xcb_get_geometry(c, f.frame).sequence);
  }
}

// The facts of window, made when new; a window first met in an enumeration gets its place.
WindowFacts& Learn(xcb_window_t window, xcb_window_t parent, int level, bool topLevel, xcb_window_t frame) {
  std::unique_ptr<WindowFacts>& slot = D().facts[window];
  if (!slot) {
    slot = std::make_unique<WindowFacts>();
    slot->window = window;
  }
  WindowFacts& f = *slot;
  if (f.level < 0 && level >= 0) {
    f.parent = parent;
    f.level = level;
    f.topLevel = topLevel;
    f.frame = frame;
    if ((std::size_t)level >= D().levels.size()) D().levels.resize(level + 1);
    D().levels[level].push_back(window);
  }
  return f;
}

// Whether the list holds the window.
bool Contains(const std::vector<xcb_window_t>& list, xcb_window_t w) {
  return std::find(list.begin(), list.end(), w) != list.end();
}

// Whether a root list's entry can name a client: any client may write the
// root's properties, and 0, the root itself or a handle that PM keeps for
// itself would make the desktop its own child or a window no run can name.
bool NamesClient(std::uint32_t w) { return w > kLastReservedHandle && w != Xd().root; }

// The windows of a root list answer that can be clients, each once (runs
// at the same time may append one twice).
std::vector<xcb_window_t> ListedOnce(const std::vector<std::uint32_t>& values) {
  std::vector<xcb_window_t> windows;
  std::unordered_set<xcb_window_t> seen;
  for (std::uint32_t w : values)
    if (NamesClient(w) && seen.insert(w).second) windows.push_back(w);
  return windows;
}

// One of our lists on the root (named for the journal), unless it is longer
// than a run reads: such a list is ignored, with a note, and never tidied.
std::vector<xcb_window_t> OurListOnRoot(PropertyAnswer* answer, const char* name) {
  xcb_get_property_reply_t* r = answer->Get();
  if (r && r->bytes_after != 0) {
    JournalLine(Format("! x11: %s on the root lists more than %u windows: it is ignored", name,
                       (unsigned)kOurListLongs));
    return {};
  }
  return ListedOnce(PropertyValues(answer));
}

// Whether an answered property (a mark, WM_STATE) is there; a gone window has none.
bool HasMark(PropertyAnswer& mark) {
  xcb_get_property_reply_t* r = mark.Get();
  return r && r->type != XCB_ATOM_NONE;
}

// Our two lists on the root, read once; the marks of the listed windows are
// asked at once, to come back with the next batch.
void ReadLists() {
  if (D().listsRead) return;
  D().listsRead = true;
  X11Display& d = Xd();
  D().hiddenList = OurListOnRoot(&D().hidden, "_TEMBRIAL_HIDDEN");
  D().keptList = OurListOnRoot(&D().kept, "_TEMBRIAL_SYSMODAL");
  for (xcb_window_t w : D().hiddenList) AskProperty(&Facts(w).hiddenMark, w, d.atoms.hiddenList, 1);
  for (xcb_window_t w : D().keptList) AskProperty(&Facts(w).keptMark, w, d.atoms.sysModalList, 1);
}

// Keeps the windows of list that carry their mark; a dropped one is tidied away at the end.
void KeepMarked(std::vector<xcb_window_t>* list, PropertyAnswer WindowFacts::*mark) {
  std::size_t before = list->size();
  list->erase(std::remove_if(list->begin(), list->end(), [&](xcb_window_t w) { return !HasMark(Facts(w).*mark); }),
              list->end());
  if (list->size() != before) D().tidy = true;
}

// Leaves on our lists only the windows that carry their marks, once per run.
void ReadMarks() {
  ReadLists();
  if (D().marksRead) return;
  D().marksRead = true;
  KeepMarked(&D().hiddenList, &WindowFacts::hiddenMark);
  KeepMarked(&D().keptList, &WindowFacts::keptMark);
}

// Whether the window manager of the root's _NET_SUPPORTING_WM_CHECK still
// runs (its properties stay behind when it ends): its check window names
// itself. The question goes out with whatever the caller sends next.
void AskWmCheck(PropertyAnswer* verify) {
  std::vector<std::uint32_t> check = PropertyValues(&D().checkWindow);
  if (Xd().wmRunning && !check.empty() && check[0] != 0)
    AskProperty(verify, check[0], Xd().ewmh._NET_SUPPORTING_WM_CHECK, 1);
}

// Takes the answer of AskWmCheck: an EWMH window manager, with what it supports, or none.
bool ReadWmCheck(PropertyAnswer* verify) {
  X11Display& d = Xd();
  std::vector<std::uint32_t> check = PropertyValues(&D().checkWindow);
  std::vector<std::uint32_t> self = PropertyValues(verify);
  d.ewmhWm = !check.empty() && !self.empty() && self[0] == check[0] && check[0] != 0;
  d.supported.clear();
  if (d.ewmhWm)
    for (std::uint32_t a : PropertyValues(&D().supported)) d.supported.push_back(a);
  return d.ewmhWm;
}

// The clients from an EWMH window manager's stacking list, top first, then
// our withdrawn windows; false when there is no such list or its window
// manager no longer runs.
bool ClientsFromStackingList(std::vector<xcb_window_t>* clients) {
  X11Display& d = Xd();
  xcb_get_property_reply_t* stacking = D().stacking.Get();
  PropertyAnswer verify;
  AskWmCheck(&verify);
  if (!verify.Asked() || !stacking || stacking->type != XCB_ATOM_WINDOW) {
    // No list to use; the window manager may still understand EWMH's requests.
    if (verify.Asked()) ReadWmCheck(&verify);
    return false;
  }
  // Taken for an EWMH window manager while its clients are asked about (the
  // check is answered in the same batch); undone below if it is stale.
  d.ewmhWm = true;
  std::vector<std::uint32_t> values = PropertyValues(&D().stacking);
  std::vector<xcb_window_t> stack = ListedOnce(std::vector<std::uint32_t>(values.rbegin(), values.rend()));
  const std::unordered_set<xcb_window_t> inStack(stack.begin(), stack.end());
  std::unordered_set<xcb_window_t> seen = inStack;
  *clients = stack;
  // Our withdrawn windows are asked about in the same batch, before their
  // marks are read (which come back with it); the unmarked are dropped below.
  for (xcb_window_t w : D().hiddenList)
    if (seen.insert(w).second) clients->push_back(w);
  for (xcb_window_t w : *clients) AskAbout(Learn(w, d.root, 0, true, w));
  if (!ReadWmCheck(&verify)) {
    // A stale list: forget what was asked, and look for the clients as ICCCM says.
    D().facts.clear();
    D().levels.clear();
    D().listsRead = false;
    D().hiddenList.clear();
    D().keptList.clear();
    clients->clear();
    ReadLists();
    return false;
  }
  std::unordered_set<xcb_window_t> unmarked;
  for (xcb_window_t w : D().hiddenList)
    if (!HasMark(Facts(w).hiddenMark) && !inStack.count(w)) unmarked.insert(w);
  if (unmarked.empty()) return true;
  auto isUnmarked = [&](xcb_window_t w) { return unmarked.count(w) != 0; };
  clients->erase(std::remove_if(clients->begin(), clients->end(), isUnmarked), clients->end());
  std::vector<xcb_window_t>& top = D().levels[0];
  top.erase(std::remove_if(top.begin(), top.end(), isUnmarked), top.end());
  for (xcb_window_t w : unmarked) {
    WindowFacts& f = Facts(w);
    f.level = -1;
    f.topLevel = false;
  }
  return true;
}

// The clients found below the root's children: each root child's first
// window with WM_STATE, level by level; with no window manager, the mapped
// root children themselves. Withdrawn windows of ours are clients too.
void ClientsFromRootChildren(std::vector<xcb_window_t>* clients) {
  X11Display& d = Xd();
  std::vector<xcb_window_t> roots = TopmostFirst(D().rootTree.Get());
  struct Probe {
    xcb_window_t rootChild;
    xcb_window_t window;
  };
  std::vector<Probe> probes;
  for (xcb_window_t r : roots) {
    WindowFacts& f = Facts(r);
    if (!f.wmState.Asked()) AskProperty(&f.wmState, r, d.atoms.wmState, 2);
    if (!f.attributes.Asked()) f.attributes.Ask(xcb_get_window_attributes(d.c, r).sequence);
    if (!f.tree.Asked()) f.tree.Ask(xcb_query_tree(d.c, r).sequence);
    probes.push_back({r, r});
  }
  std::unordered_map<xcb_window_t, xcb_window_t> found;
  for (int depth = 0; depth < kClientSearchDepth && !probes.empty(); ++depth) {
    std::vector<Probe> next;
    for (const Probe& p : probes) {
      if (found.count(p.rootChild)) continue;
      WindowFacts& f = Facts(p.window);
      if (HasMark(f.wmState)) {
        found[p.rootChild] = p.window;
        continue;
      }
      // Override-redirect windows (menus, tooltips) are no window manager's.
      if (depth == 0 && f.attributes.Get() && f.attributes.Get()->override_redirect) continue;
      for (xcb_window_t child : TopmostFirst(f.tree.Get())) {
        WindowFacts& g = Facts(child);
        if (!g.wmState.Asked()) AskProperty(&g.wmState, child, d.atoms.wmState, 2);
        if (!g.tree.Asked()) g.tree.Ask(xcb_query_tree(d.c, child).sequence);
        next.push_back({p.rootChild, child});
      }
    }
    probes.swap(next);
  }
  // Each client's frame is the root child it was found below (or itself).
  const std::unordered_set<xcb_window_t> hidden(HiddenByUs().begin(), HiddenByUs().end());
  std::vector<xcb_window_t> frames;
  for (xcb_window_t r : roots) {
    auto it = found.find(r);
    if (it != found.end()) {
      clients->push_back(it->second);
      frames.push_back(r);
      continue;
    }
    xcb_get_window_attributes_reply_t* a = Facts(r).attributes.Get();
    if (!a) continue;
    bool ours = hidden.count(r) != 0;
    bool plain = !d.wmRunning && !a->override_redirect && a->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT &&
                 a->map_state != XCB_MAP_STATE_UNMAPPED;
    if (ours || plain) {
      clients->push_back(r);
      frames.push_back(r);
    }
  }
  for (std::size_t i = 0; i < clients->size(); ++i) {
    // Met as a probe: now the client gets its place.
    AskAbout(Learn((*clients)[i], d.root, 0, true, frames[i]));
  }
}

// Whether a title property answer holds any text.
bool HasText(xcb_get_property_reply_t* r) { return r && r->format == 8 && xcb_get_property_value_length(r) > 0; }

// WM_NAME, for a window without _NET_WM_NAME. Most windows have the one or
// neither, so WM_NAME is asked for only where _NET_WM_NAME is missing: for
// the whole level at once when the first such window is met.
xcb_get_property_reply_t* LegacyName(WindowFacts& f) {
  if (!f.name.Asked()) {
    if (f.level >= 0)
      for (xcb_window_t w : D().levels[f.level]) {
        WindowFacts& g = Facts(w);
        if (g.name.Asked() || !g.netName.Asked()) continue;
        // A gone window (no answer at all) is not asked again.
        if (xcb_get_property_reply_t* net = g.netName.Get(); net && !HasText(net))
          AskProperty(&g.name, w, XCB_ATOM_WM_NAME, kTitleLongs);
      }
    if (!f.name.Asked()) AskProperty(&f.name, f.window, XCB_ATOM_WM_NAME, kTitleLongs);
  }
  return f.name.Get();
}

}  // namespace

// The root's properties and child list, in one batch.
void AskDesktop() {
  X11Display& d = Xd();
  AskProperty(&D().checkWindow, d.root, d.ewmh._NET_SUPPORTING_WM_CHECK, 1);
  AskProperty(&D().supported, d.root, d.ewmh._NET_SUPPORTED, 1024);
  AskProperty(&D().stacking, d.root, d.ewmh._NET_CLIENT_LIST_STACKING, 1 << 16);
  AskProperty(&D().active, d.root, d.ewmh._NET_ACTIVE_WINDOW, 1);
  AskProperty(&D().hidden, d.root, d.atoms.hiddenList, kOurListLongs);
  AskProperty(&D().kept, d.root, d.atoms.sysModalList, kOurListLongs);
  D().rootTree.Ask(xcb_query_tree(d.c, d.root).sequence);
}

void ForgetDesktop() { g_current = std::make_unique<Desktop>(); }

// Built once per run, from the stacking list when it is trustworthy, else from the root's children.
const std::vector<xcb_window_t>& TopLevelClients() {
  if (D().topKnown) return D().top;
  D().topKnown = true;
  ReadLists();
  std::vector<xcb_window_t> clients;
  if (!ClientsFromStackingList(&clients)) ClientsFromRootChildren(&clients);
  D().top = clients;
  // Whether a window on our withdrawn list is still withdrawn (its program
  // may have mapped it again) is its map state: asked with the first batch.
  for (xcb_window_t w : HiddenByUs()) {
    WindowFacts& f = Facts(w);
    if (f.level == 0 && !f.attributes.Asked()) f.attributes.Ask(xcb_get_window_attributes(Xd().c, w).sequence);
  }
  return D().top;
}

WindowFacts& Facts(xcb_window_t window) { return Learn(window, 0, -1, false, 0); }

// Reads the child lists of the window's whole level and asks about the next level.
const std::vector<xcb_window_t>* ChildrenOf(WindowFacts& f) {
  if (!f.childrenKnown) {
    // The whole level's child lists came in one batch: read them all, and
    // send the next level's questions in one batch too.
    std::vector<xcb_window_t> level;
    if (f.level >= 0) level = D().levels[f.level];
    else level.push_back(f.window);
    for (xcb_window_t w : level) {
      WindowFacts& g = Facts(w);
      if (g.childrenKnown) continue;
      if (!g.tree.Asked()) g.tree.Ask(xcb_query_tree(Xd().c, w).sequence);
      g.childrenKnown = true;
      g.children = TopmostFirst(g.tree.Get());
      if (g.level < 0) continue;
      // A window already placed elsewhere (a client that a forged client
      // list also names below its parent) stays where it was met first: a
      // window appears once.
      std::vector<xcb_window_t> placed;
      for (xcb_window_t child : g.children) {
        WindowFacts& c = Learn(child, w, g.level + 1, false, 0);
        if (c.parent != w || c.topLevel) continue;
        AskAbout(c);
        placed.push_back(child);
      }
      g.children = std::move(placed);
    }
  }
  if (f.tree.Error() != 0) return nullptr;
  return &f.children;
}

// The questions of AskAbout that give the place.
void AskPlace(WindowFacts& f) {
  X11Display& d = Xd();
  if (!f.geometry.Asked()) f.geometry.Ask(xcb_get_geometry(d.c, f.window).sequence);
  if (!f.topLevel) return;
  if (!f.where.Asked()) f.where.Ask(xcb_translate_coordinates(d.c, f.window, d.root, 0, 0).sequence);
  if (f.frame != f.window && f.frame != 0 && !f.frameGeometry.Asked())
    f.frameGeometry.Ask(xcb_get_geometry(d.c, f.frame).sequence);
}

// Judged by the geometry answer (asked now for a window not met before).
bool Exists(WindowFacts& f) {
  if (!f.geometry.Asked()) f.geometry.Ask(xcb_get_geometry(Xd().c, f.window).sequence);
  if (f.geometry.Get()) return true;
  RecordXError(f.geometry.Error());
  return false;
}

namespace {

// The length of text without a UTF-8 character that its end cuts short
// (text that a property read in part ends in).
std::size_t WithoutCutCharacter(const std::string& text) {
  std::size_t n = text.size();
  for (std::size_t back = 1; back <= 4 && back <= n; ++back) {
    unsigned char c = (unsigned char)text[n - back];
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    std::size_t length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
    return length > back ? n - back : n;
  }
  return n;
}

// Decodes the title property answer r (of _NET_WM_NAME when net) into f.text.
void DecodeTitle(WindowFacts& f, xcb_get_property_reply_t* r, bool net) {
  X11Display& d = Xd();
  TitleEncoding encoding = TitleEncoding::kUtf8;
  if (!net && r->type != d.ewmh.UTF8_STRING)
    encoding = r->type == d.atoms.compoundText ? TitleEncoding::kCompoundText : TitleEncoding::kLatin1;
  f.text = TitleToUtf8((const char*)xcb_get_property_value(r), xcb_get_property_value_length(r), encoding);
  f.textWhole = r->bytes_after == 0;
  if (!f.textWhole) f.text.erase(WithoutCutCharacter(f.text));
}

}  // namespace

// Decoded once per run and kept; asked again, whole, when a caller wants more than the first part.
bool TitleOf(WindowFacts& f, std::string* title, std::size_t wanted) {
  X11Display& d = Xd();
  if (!f.textKnown) {
    if (!f.netName.Asked()) AskProperty(&f.netName, f.window, d.ewmh._NET_WM_NAME, kTitleLongs);
    xcb_get_property_reply_t* r = f.netName.Get();
    if (!r) {
      RecordXError(f.netName.Error());
      return false;
    }
    f.text.clear();
    f.textWhole = true;
    f.textNet = HasText(r);
    if (f.textNet) {
      DecodeTitle(f, r, true);
    } else if (xcb_get_property_reply_t* n = LegacyName(f); n && n->format == 8) {
      DecodeTitle(f, n, false);
    }
    f.textKnown = true;
  }
  // Up to a character's length more than wanted, so that the cut at wanted sees whole characters.
  if (!f.textWhole && f.text.size() < wanted + 4) {
    PropertyAnswer whole;
    AskProperty(&whole, f.window, f.textNet ? d.ewmh._NET_WM_NAME : (xcb_atom_t)XCB_ATOM_WM_NAME, kLongestTitleLongs);
    xcb_get_property_reply_t* r = whole.Get();
    if (!r) {
      RecordXError(whole.Error());
      return false;
    }
    if (r->format == 8) DecodeTitle(f, r, f.textNet);
    else f.text.clear();
    // However long the title, no run reads more of it: what was read is all there is.
    f.textWhole = true;
  }
  *title = f.text;
  return true;
}

// Found once per run.
xcb_window_t ActiveClient() {
  if (D().activeKnown) return D().activeClient;
  D().activeKnown = true;
  X11Display& d = Xd();
  xcb_window_t active = 0;
  if (d.ewmhWm) {
    std::vector<std::uint32_t> v = PropertyValues(&D().active);
    if (!v.empty()) active = v[0];
  } else {
    // The focus may be in a client's child, or on its frame.
    xcb_window_t w = d.focus;
    auto it = D().facts.find(w);
    while (it != D().facts.end() && it->second->level > 0) it = D().facts.find(it->second->parent);
    if (it != D().facts.end() && it->second->level == 0) active = it->first;
    for (xcb_window_t client : D().top)
      if (Facts(client).frame == w) active = client;
  }
  D().activeClient = active;
  return active;
}

// Looks the state up in the client's _NET_WM_STATE.
bool HasNetState(WindowFacts& f, xcb_atom_t state) {
  if (!f.topLevel) return false;
  if (!f.netState.Asked()) AskProperty(&f.netState, f.window, Xd().ewmh._NET_WM_STATE, 32);
  for (std::uint32_t a : PropertyValues(&f.netState))
    if (a == state) return true;
  return false;
}

// ICCCM's state, else EWMH's hidden state.
bool IsIconic(WindowFacts& f) {
  if (!f.topLevel) return false;
  constexpr std::uint32_t kIconicState = 3;
  // WM_STATE under every manager: some EWMH ones (fvwm) set no
  // _NET_WM_STATE_HIDDEN for a window that started iconic.
  if (!f.wmState.Asked()) AskAlongLevel(f, &WindowFacts::wmState, Xd().atoms.wmState, 2);
  std::vector<std::uint32_t> state = PropertyValues(&f.wmState);
  return (!state.empty() && state[0] == kIconicState) || HasNetState(f, Xd().ewmh._NET_WM_STATE_HIDDEN);
}

// Both maximized states of EWMH.
bool IsMaximized(WindowFacts& f) {
  const xcb_ewmh_connection_t& e = Xd().ewmh;
  return HasNetState(f, e._NET_WM_STATE_MAXIMIZED_VERT) && HasNetState(f, e._NET_WM_STATE_MAXIMIZED_HORZ);
}

// Asks the level in one batch, then the window itself if it is on none.
PropertyAnswer& AskAlongLevel(WindowFacts& f, PropertyAnswer WindowFacts::*answer, xcb_atom_t property,
                              std::uint32_t longs) {
  if (!(f.*answer).Asked() && f.level >= 0)
    for (xcb_window_t w : D().levels[f.level]) {
      WindowFacts& g = Facts(w);
      if (!(g.*answer).Asked()) AskProperty(&(g.*answer), w, property, longs);
    }
  if (!(f.*answer).Asked()) AskProperty(&(f.*answer), f.window, property, longs);
  return f.*answer;
}

namespace {

// Four CARDINALs (left, right, top, bottom) of a property answer, if it has them.
bool ReadMargins(PropertyAnswer* answer, Margins* margins) {
  std::vector<std::uint32_t> v = PropertyValues(answer);
  if (v.size() != 4) return false;
  margins->left = (std::int32_t)v[0];
  margins->right = (std::int32_t)v[1];
  margins->top = (std::int32_t)v[2];
  margins->bottom = (std::int32_t)v[3];
  return true;
}

// The client's frame: the ancestor below the root, looked for (one question
// per level, at most ICCCM's search depth) where the enumeration did not
// meet it, as under an EWMH manager; the window itself when not reparented.
xcb_window_t FrameOf(WindowFacts& f) {
  if (f.frame != 0 && f.frame != f.window) return f.frame;
  X11Display& d = Xd();
  xcb_window_t w = f.window, frame = f.window;
  for (int depth = 0; depth < kClientSearchDepth; ++depth) {
    Answer<xcb_query_tree_reply_t> tree;
    tree.Ask(xcb_query_tree(d.c, w).sequence);
    xcb_query_tree_reply_t* r = tree.Get();
    if (!r || r->parent == d.root || r->parent == 0) break;
    w = frame = r->parent;
  }
  f.frame = frame;
  return frame;
}

}  // namespace

bool FrameMarginsOf(WindowFacts& f, Margins* margins) {
  *margins = Margins();
  if (!f.topLevel || !Xd().wmRunning) return Exists(f);
  if (ReadMargins(&AskAlongLevel(f, &WindowFacts::frameExtents, Xd().ewmh._NET_FRAME_EXTENTS, 4), margins)) return true;
  AskPlace(f);
  if (!Exists(f)) return false;
  xcb_get_geometry_reply_t* g = f.geometry.Get();
  xcb_translate_coordinates_reply_t* where = f.where.Get();
  if (!where) {
    RecordXError(f.where.Error());
    return false;
  }
  xcb_window_t frame = FrameOf(f);
  if (frame == f.window) return true;
  if (!f.frameGeometry.Asked()) f.frameGeometry.Ask(xcb_get_geometry(Xd().c, frame).sequence);
  xcb_get_geometry_reply_t* fg = f.frameGeometry.Get();
  if (!fg) return true;
  // From the inside of the frame's border: where a window manager puts the
  // corner that a request names.
  std::int32_t x = where->dst_x - g->border_width, y = where->dst_y - g->border_width;
  std::int32_t insideX = fg->x + fg->border_width, insideY = fg->y + fg->border_width;
  margins->left = x - insideX;
  margins->top = y - insideY;
  margins->right = insideX + fg->width - (x + g->width + 2 * g->border_width);
  margins->bottom = insideY + fg->height - (y + g->height + 2 * g->border_width);
  return true;
}

Margins ShadowOf(WindowFacts& f) {
  Margins shadow;
  if (f.topLevel) ReadMargins(&AskAlongLevel(f, &WindowFacts::gtkExtents, Xd().atoms.gtkFrameExtents, 4), &shadow);
  return shadow;
}

void SizeHintsOf(WindowFacts& f, SizeBounds* bounds, std::uint32_t* gravity) {
  *bounds = SizeBounds();
  *gravity = kNorthWestGravity;
  xcb_get_property_reply_t* r =
      AskAlongLevel(f, &WindowFacts::sizeHints, XCB_ATOM_WM_NORMAL_HINTS, XCB_ICCCM_NUM_WM_SIZE_HINTS_ELEMENTS).Get();
  xcb_size_hints_t h;
  if (!r || r->type != XCB_ATOM_WM_SIZE_HINTS || !xcb_icccm_get_wm_size_hints_from_reply(&h, r)) return;
  if (h.flags & XCB_ICCCM_SIZE_HINT_P_MIN_SIZE) {
    bounds->minWidth = h.min_width;
    bounds->minHeight = h.min_height;
  }
  if (h.flags & XCB_ICCCM_SIZE_HINT_P_MAX_SIZE) {
    bounds->maxWidth = h.max_width;
    bounds->maxHeight = h.max_height;
  }
  if (h.flags & XCB_ICCCM_SIZE_HINT_BASE_SIZE) {
    bounds->baseWidth = h.base_width;
    bounds->baseHeight = h.base_height;
  }
  if (h.flags & XCB_ICCCM_SIZE_HINT_P_RESIZE_INC) {
    bounds->widthStep = h.width_inc > 0 ? h.width_inc : 1;
    bounds->heightStep = h.height_inc > 0 ? h.height_inc : 1;
  }
  if (h.flags & XCB_ICCCM_SIZE_HINT_P_WIN_GRAVITY) *gravity = h.win_gravity;
}

// Asks for the level's attributes the first time one is needed.
xcb_get_window_attributes_reply_t* AttributesOf(WindowFacts& f) {
  if (!f.attributes.Asked()) {
    // Asked for only by the actions that need them, then for the window's whole level at once.
    if (f.level >= 0)
      for (xcb_window_t w : D().levels[f.level]) {
        WindowFacts& g = Facts(w);
        if (!g.attributes.Asked()) g.attributes.Ask(xcb_get_window_attributes(Xd().c, w).sequence);
      }
    if (!f.attributes.Asked()) f.attributes.Ask(xcb_get_window_attributes(Xd().c, f.window).sequence);
  }
  return f.attributes.Get();
}

namespace {

// Asks X-Resource for the process of the client that made window.
void AskClientPid(WindowFacts& f) {
  xcb_res_client_id_spec_t wanted = {f.window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
  f.clientPid.Ask(xcb_res_query_client_ids(Xd().c, 1, &wanted).sequence);
}

// Whether the window's _NET_WM_PID answer came back without a value (a gone window does not count).
bool LacksNetPid(WindowFacts& f) {
  xcb_get_property_reply_t* r = f.pid.Get();
  return r && (r->format != 32 || xcb_get_property_value_length(r) < 4);
}

}  // namespace

// _NET_WM_PID first; X-Resource, where the server has it, for the windows without it.
PID ProcessOf(WindowFacts& f) {
  X11Display& d = Xd();
  std::vector<std::uint32_t> v = PropertyValues(&AskAlongLevel(f, &WindowFacts::pid, d.ewmh._NET_WM_PID, 1));
  if (!v.empty()) return v[0];
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(d.c, &xcb_res_id);
  if (!ext || !ext->present) return 0;
  if (!f.clientPid.Asked()) {
    if (f.level >= 0)
      for (xcb_window_t w : D().levels[f.level]) {
        WindowFacts& g = Facts(w);
        if (!g.clientPid.Asked() && g.pid.Asked() && LacksNetPid(g)) AskClientPid(g);
      }
    if (!f.clientPid.Asked()) AskClientPid(f);
  }
  PID pid = 0;
  if (xcb_res_query_client_ids_reply_t* r = f.clientPid.Get())
    for (xcb_res_client_id_value_iterator_t it = xcb_res_query_client_ids_ids_iterator(r); it.rem;
         xcb_res_client_id_value_next(&it))
      if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) && xcb_res_client_id_value_value_length(it.data) > 0)
        pid = *xcb_res_client_id_value_value(it.data);
  return pid;
}

// Read from the root once per run.
const std::vector<xcb_window_t>& HiddenByUs() {
  ReadMarks();
  return D().hiddenList;
}

// Read from the root once per run.
const std::vector<xcb_window_t>& KeptAboveByUs() {
  ReadMarks();
  return D().keptList;
}

namespace {

// The run's copy of the root list named by its atom.
std::vector<xcb_window_t>& OurList(xcb_atom_t list) {
  ReadMarks();
  return list == Xd().atoms.hiddenList ? D().hiddenList : D().keptList;
}

}  // namespace

// The mark is the list's atom on the window itself, a CARDINAL 1; it goes
// out before the entry, so that every entry a run reads carries its mark.
void MarkOurs(xcb_atom_t list, xcb_window_t window) {
  X11Display& d = Xd();
  std::vector<xcb_window_t>& listed = OurList(list);
  const std::uint32_t one = 1;
  xcb_change_property(d.c, XCB_PROP_MODE_REPLACE, window, list, XCB_ATOM_CARDINAL, 32, 1, &one);
  // Appended even when the run read the window on the list: a run that showed
  // it meanwhile may have tidied its entry away. The second entry is tidied.
  xcb_change_property(d.c, XCB_PROP_MODE_APPEND, d.root, list, XCB_ATOM_WINDOW, 32, 1, &window);
  if (Contains(listed, window)) D().tidy = true;
  else listed.push_back(window);
  d.changed = true;
}

void UnmarkOurs(xcb_atom_t list, xcb_window_t window) {
  X11Display& d = Xd();
  std::vector<xcb_window_t>& listed = OurList(list);
  listed.erase(std::remove(listed.begin(), listed.end(), window), listed.end());
  xcb_delete_property(d.c, window, list);
  D().tidy = true;
  d.changed = true;
}

// Two waits, in the runs that need it: the lists, then the marks of their windows.
void TidyOurLists() {
  X11Display& d = Xd();
  // A run that changed nothing leaves the lists to one that does: it never grabs the server.
  if (!D().tidy || !d.c || !d.changed || ConnectionLost()) return;
  D().tidy = false;
  xcb_grab_server(d.c);
  const xcb_atom_t lists[2] = {d.atoms.hiddenList, d.atoms.sysModalList};
  PropertyAnswer now[2];
  for (int i = 0; i < 2; ++i) AskProperty(&now[i], d.root, lists[i], kOurListLongs);
  std::vector<xcb_window_t> listed[2];
  std::vector<std::unique_ptr<PropertyAnswer>> marks[2];
  bool whole[2];
  for (int i = 0; i < 2; ++i) {
    // A list longer than a run reads is left as it is: its tail is not known here.
    xcb_get_property_reply_t* r = now[i].Get();
    whole[i] = r && r->bytes_after == 0;
    if (!whole[i]) continue;
    listed[i] = ListedOnce(PropertyValues(&now[i]));
    for (xcb_window_t w : listed[i]) {
      marks[i].push_back(std::make_unique<PropertyAnswer>());
      AskProperty(marks[i].back().get(), w, lists[i], 1);
    }
  }
  for (int i = 0; i < 2; ++i) {
    std::vector<xcb_window_t> kept;
    for (std::size_t k = 0; k < listed[i].size(); ++k)
      if (HasMark(*marks[i][k])) kept.push_back(listed[i][k]);
    if (!whole[i] || kept.size() == PropertyValues(&now[i]).size()) continue;
    if (kept.empty()) xcb_delete_property(d.c, d.root, lists[i]);
    else
      xcb_change_property(d.c, XCB_PROP_MODE_REPLACE, d.root, lists[i], XCB_ATOM_WINDOW, 32,
                          (std::uint32_t)kept.size(), kept.data());
  }
  xcb_ungrab_server(d.c);
  Flush();
}
