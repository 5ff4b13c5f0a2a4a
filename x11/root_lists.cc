// Our lists on the root: the windows that HIDE withdrew and those that
// SYSMODAL keeps above, each entry backed by a mark on the window itself, so
// that a window that got a gone window's id is not taken for it; read once
// per run, and tidied at the end of a run that took windows off them.
#include "root_lists.h"

#include <algorithm>
#include <memory>
#include <unordered_set>

#include "journal.h"
#include "window_facts.h"
#include "x11_ops.h"
#include "x11_run.h"

namespace {

// The most entries of one of our lists on the root that a run reads (a
// list with more is read in part and never rewritten, see TidyOurLists).
constexpr std::uint32_t kOurListLongs = 1 << 16;

// Whether the list holds the window.
bool Contains(const std::vector<xcb_window_t>& list, xcb_window_t w) {
  return std::find(list.begin(), list.end(), w) != list.end();
}

// Whether a root list's entry can name a client: any client may write the
// root's properties, and 0, the root itself or a handle that PM keeps for
// itself would make the desktop its own child or a window no run can name.
bool NamesClient(X11Run& run, std::uint32_t w) { return w > kLastReservedHandle && w != run.display.root; }

// One of our lists on the root (named for the journal), unless it is longer
// than a run reads: such a list is ignored, with a note, and never tidied.
std::vector<xcb_window_t> OurListOnRoot(X11Run& run, PropertyAnswer* answer, const char* name) {
  xcb_get_property_reply_t* r = answer->Get();
  if (r && r->bytes_after != 0) {
    JournalLine(Format("! x11: %s on the root lists more than %u windows: it is ignored", name,
                       (unsigned)kOurListLongs));
    return {};
  }
  return ListedOnce(run, PropertyValues(answer));
}

// Keeps the windows of list that carry their mark; a dropped one is tidied away at the end.
void KeepMarked(X11Run& run, std::vector<xcb_window_t>* list, PropertyAnswer WindowFacts::*mark) {
  std::size_t before = list->size();
  list->erase(std::remove_if(list->begin(), list->end(), [&](xcb_window_t w) { return !HasMark(Facts(run, w).*mark); }),
              list->end());
  if (list->size() != before) run.lists.tidy = true;
}

// Leaves on our lists only the windows that carry their marks, once per run.
void ReadMarks(X11Run& run) {
  ReadLists(run);
  if (run.lists.marksRead) return;
  run.lists.marksRead = true;
  KeepMarked(run, &run.lists.hiddenList, &WindowFacts::hiddenMark);
  KeepMarked(run, &run.lists.keptList, &WindowFacts::keptMark);
}

}  // namespace

// The windows of a root list answer that can be clients, each once (runs
// at the same time may append one twice).
std::vector<xcb_window_t> ListedOnce(X11Run& run, const std::vector<std::uint32_t>& values) {
  std::vector<xcb_window_t> windows;
  std::unordered_set<xcb_window_t> seen;
  for (std::uint32_t w : values)
    if (NamesClient(run, w) && seen.insert(w).second) windows.push_back(w);
  return windows;
}

// Our two lists on the root, read once; the marks of the listed windows are
// asked at once, to come back with the next batch.
void ReadLists(X11Run& run) {
  if (run.lists.listsRead) return;
  run.lists.listsRead = true;
  X11Display& d = run.display;
  run.lists.hiddenList = OurListOnRoot(run, &run.lists.hidden, "_TEMBRIAL_HIDDEN");
  run.lists.keptList = OurListOnRoot(run, &run.lists.kept, "_TEMBRIAL_SYSMODAL");
  for (xcb_window_t w : run.lists.hiddenList) {
    Facts(run, w).onHiddenList = true;
    AskProperty(run.display, &Facts(run, w).hiddenMark, w, d.atoms.hiddenList, 1);
  }
  for (xcb_window_t w : run.lists.keptList) AskProperty(run.display, &Facts(run, w).keptMark, w, d.atoms.sysModalList, 1);
}

void AskOurLists(X11Run& run) {
  X11Display& d = run.display;
  AskProperty(d, &run.lists.hidden, d.root, d.atoms.hiddenList, kOurListLongs);
  AskProperty(d, &run.lists.kept, d.root, d.atoms.sysModalList, kOurListLongs);
}

void ReadListsAgain(X11Run& run) {
  run.lists.listsRead = false;
  run.lists.hiddenList.clear();
  run.lists.keptList.clear();
  ReadLists(run);
}

// Read from the root once per run.
const std::vector<xcb_window_t>& HiddenByUs(X11Run& run) {
  ReadMarks(run);
  return run.lists.hiddenList;
}

// Read from the root once per run.
const std::vector<xcb_window_t>& KeptAboveByUs(X11Run& run) {
  ReadMarks(run);
  return run.lists.keptList;
}

namespace {

// The run's copy of the root list named by its atom.
std::vector<xcb_window_t>& OurList(X11Run& run, xcb_atom_t list) {
  ReadMarks(run);
  return list == run.display.atoms.hiddenList ? run.lists.hiddenList : run.lists.keptList;
}

}  // namespace

// The mark is the list's atom on the window itself, a CARDINAL 1; it goes
// out before the entry, so that every entry a run reads carries its mark.
void MarkOurs(X11Run& run, xcb_atom_t list, xcb_window_t window) {
  X11Display& d = run.display;
  std::vector<xcb_window_t>& listed = OurList(run, list);
  const std::uint32_t one = 1;
  xcb_change_property(d.c, XCB_PROP_MODE_REPLACE, window, list, XCB_ATOM_CARDINAL, 32, 1, &one);
  // Appended even when the run read the window on the list: a run that showed
  // it meanwhile may have tidied its entry away. The second entry is tidied.
  xcb_change_property(d.c, XCB_PROP_MODE_APPEND, d.root, list, XCB_ATOM_WINDOW, 32, 1, &window);
  if (Contains(listed, window)) run.lists.tidy = true;
  else listed.push_back(window);
  d.changed = true;
}

void UnmarkOurs(X11Run& run, xcb_atom_t list, xcb_window_t window) {
  X11Display& d = run.display;
  std::vector<xcb_window_t>& listed = OurList(run, list);
  listed.erase(std::remove(listed.begin(), listed.end(), window), listed.end());
  xcb_delete_property(d.c, window, list);
  run.lists.tidy = true;
  d.changed = true;
}

// Two waits, in the runs that need it: the lists, then the marks of their windows.
void TidyOurLists(X11Run& run) {
  X11Display& d = run.display;
  // A run that changed nothing leaves the lists to one that does: it never grabs the server.
  if (!run.lists.tidy || !d.c || !d.changed || ConnectionLost(run.display)) return;
  run.lists.tidy = false;
  xcb_grab_server(d.c);
  const xcb_atom_t lists[2] = {d.atoms.hiddenList, d.atoms.sysModalList};
  PropertyAnswer now[2];
  for (int i = 0; i < 2; ++i) AskProperty(run.display, &now[i], d.root, lists[i], kOurListLongs);
  std::vector<xcb_window_t> listed[2];
  std::vector<std::unique_ptr<PropertyAnswer>> marks[2];
  bool whole[2];
  for (int i = 0; i < 2; ++i) {
    // A list longer than a run reads is left as it is: its tail is not known here.
    xcb_get_property_reply_t* r = now[i].Get();
    whole[i] = r && r->bytes_after == 0;
    if (!whole[i]) continue;
    listed[i] = ListedOnce(run, PropertyValues(&now[i]));
    for (xcb_window_t w : listed[i]) {
      marks[i].push_back(std::make_unique<PropertyAnswer>());
      AskProperty(run.display, marks[i].back().get(), w, lists[i], 1);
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
  Flush(run.display);
}
