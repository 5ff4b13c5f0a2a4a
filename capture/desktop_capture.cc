// The capture walk, in two passes as the program's own walk goes: first the
// window tree is enumerated, from the desktop down, for its handles alone
// (the snapshot); then every window of it is asked what the desktop file can
// hold. A window that has gone between the two is left out, and a backend
// that answers an enumeration's questions ahead serves both the same way.
#include "desktop_capture.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <unordered_set>

#include "error_record.h"
#include "known_refusals.h"
#include "known_window_ids.h"

namespace {

// Texts are read into a buffer of this size first, and again into a larger
// one while they fill it; a backend may stop up to three bytes short of the
// end so as not to cut a character, so "full" means within four bytes.
constexpr LONG kFirstTextBuffer = 4096;
constexpr LONG kLargestTextBuffer = 1 << 20;
constexpr LONG kCharacterSlack = 4;

constexpr std::size_t kNoParent = (std::size_t)-1;

// The block that the menus answer into: the item record at its start, the
// item text behind it, whole (a menu bar's texts are not cut to the dump's 45).
constexpr ULONG kMenuBufferSize = 4096;
constexpr std::size_t kMenuTextOffset = 16;
constexpr USHORT kMenuTextRoom = (USHORT)(kMenuBufferSize - kMenuTextOffset);

std::string HexHandle(HWND hwnd) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08lX", (unsigned long)hwnd);
  return buf;
}

// One window of the snapshot, in document order (every window before its
// children, siblings in enumeration order).
struct Found {
  HWND hwnd = 0;
  std::size_t parent = kNoParent;  // position of the parent in the snapshot; none for a top-level window
  bool gone = false;               // its children could not be listed: it has gone, or cannot be read
};

class Walker {
 public:
  // noPlace: the error with which the desktop's own place failed, 0 for none.
  Walker(HAB hab, SimDesktop* desk, CaptureReport* report, ERRORID noPlace)
      : hab_(hab), d_(*desk), report_(*report), noPlace_(noPlace) {}

  // Takes the snapshot and reads every window of it into the model; false
  // with *error when the desktop's own enumeration cannot begin or a window
  // cannot be read for another reason than having gone.
  bool Capture(std::string* error) {
    ERRORID id = 0;
    if (!Enumerate(HWND_DESKTOP, kNoParent, 0, error, &id)) return false;
    // Where each snapshot entry went in the model; kNoParent when it was left out.
    std::vector<std::size_t> placed(found_.size(), kNoParent);
    for (std::size_t i = 0; i < found_.size() && failure_.empty(); ++i) {
      const Found& f = found_[i];
      // A window whose parent was left out is left out with it: a desktop
      // file holds no window without its parent.
      if (f.gone || (f.parent != kNoParent && placed[f.parent] == kNoParent)) continue;
      HWND parent = f.parent == kNoParent ? HWND_DESKTOP : found_[f.parent].hwnd;
      if (!Read(f.hwnd, parent, &placed[i])) continue;
      if (f.parent == kNoParent) d_.top.push_back(f.hwnd);
      else d_.MutableChildren(d_.windows.Record(placed[f.parent])).push_back(f.hwnd);
    }
    // The menu bars and system menus of the windows that are not windows
    // of the snapshot themselves (Win32's menus, the menus that X11
    // programs export): read through the menu messages, as the menu tree
    // dump reads them.
    for (std::size_t i = 0; i < found_.size() && failure_.empty(); ++i)
      if (placed[i] != kNoParent) {
        CaptureFrameMenu(found_[i].hwnd, FID_MENU);
        CaptureFrameMenu(found_[i].hwnd, FID_SYSMENU);
      }
    if (!failure_.empty()) {
      *error = failure_;
      return false;
    }
    if (placeless_ > 0)
      report_.warnings.push_back(std::to_string(placeless_) + " window" + (placeless_ == 1 ? "" : "s") +
                                 " without a place or size (" + placelessWhy_ + "): written at (0,0) of size (0,0)");
    KeepRefusedMenus();
    return true;
  }

  // Keeps the refusals of the menu questions after the menus that were
  // found (their faults pass): one fault for an id that every other window
  // refused alike (a desktop of thousands of windows on X11 without
  // exported menus keeps two, not thousands), else one for each window.
  void KeepRefusedMenus() {
    for (ULONG id : {FID_MENU, FID_SYSMENU}) {
      const SimFault* first = nullptr;
      // Every quiet answer of this id was a menu kept, whose fault passes.
      bool alike = answeredQuietly_[id] == passedMenus_[id];
      for (const SimFault& f : refusedMenus_)
        if (f.id == id) {
          if (!first) first = &f;
          else alike = alike && f.error == first->error && f.message == first->message;
        }
      if (!first) continue;
      if (alike) {
        SimFault wide = *first;
        wide.hasHwnd = false;
        wide.hwnd = 0;
        d_.faults.push_back(std::move(wide));
        continue;
      }
      for (const SimFault& f : refusedMenus_)
        if (f.id == id) d_.faults.push_back(f);
    }
  }

 private:
  // Adds the children of parent (at position parentAt of the snapshot) and
  // everything below them to the snapshot; false with the PM error when the
  // enumeration cannot begin.
  bool Enumerate(HWND parent, std::size_t parentAt, int depth, std::string* error, ERRORID* id) {
    HENUM henum = WinBeginEnumWindows(parent);
    if (TakePmError(hab_, error, id)) return false;
    for (HWND child = WinGetNextWindow(henum); child && failure_.empty(); child = WinGetNextWindow(henum)) {
      // A handle seen before (a window moved while the walk went on) is
      // kept where it was first found: a desktop file names each window once.
      if (!seen_.insert(child).second) continue;
      std::size_t at = found_.size();
      found_.push_back({child, parentAt, false});
      if (depth + 1 >= kMaxNesting) {
        // A desktop file nests no deeper; what lies below is left out.
        report_.warnings.push_back("window " + HexHandle(child) + ": its children lie deeper than " +
                                   std::to_string(kMaxNesting) + " levels and are left out");
        continue;
      }
      std::string why;
      ERRORID childId = 0;
      if (!Enumerate(child, at, depth + 1, &why, &childId)) {
        // Not kept half known: without its children it is left out (or, when
        // it has not gone, the capture ends).
        found_[at].gone = true;
        Skipped(child, why, childId);
      }
    }
    // An enumeration that ends badly changes nothing in the snapshot.
    WinEndEnumWindows(henum);
    std::string ignored;
    TakePmError(hab_, &ignored);
    return true;
  }

  // Reads one window into the model; false (the window left out) when any of
  // its questions failed.
  bool Read(HWND hwnd, HWND parent, std::size_t* index) {
    SimWindow w;
    w.hwnd = hwnd;
    w.parent = parent;
    SimWindowMore more;
    SWP swp{};
    bool placed = WinQueryWindowPos(hwnd, &swp);
    if (!placed) swp = SWP{};
    more.x = swp.x;
    more.y = swp.y;
    more.cx = swp.cx;
    more.cy = swp.cy;
    w.Set(SimWindow::kMinimized, swp.fl & SWP_MINIMIZE);
    w.Set(SimWindow::kMaximized, swp.fl & SWP_MAXIMIZE);
    w.Set(SimWindow::kHidden, swp.fl & SWP_HIDE);
    w.Set(SimWindow::kDeactivated, swp.fl & SWP_DEACTIVATE);
    std::string text;
    ReadText(hwnd, &text);
    more.owner = WinQueryWindow(hwnd, QW_OWNER);
    more.frameOwner = WinQueryWindow(hwnd, QW_FRAMEOWNER);
    PID pid = 0;
    TID tid = 0;
    WinQueryWindowProcess(hwnd, &pid, &tid);
    std::string why;
    ERRORID id = 0;
    bool failed = TakePmError(hab_, &why, &id);
    // The backend's lack of places, as for the desktop (PM keeps the last
    // error, so a later question's failure would show instead): the window
    // is written without one.
    if (failed && !placed && noPlace_ && id == noPlace_) {
      if (placeless_++ == 0) placelessWhy_ = why;
      failed = false;
    }
    if (failed) {
      Skipped(hwnd, why, id);
      return false;
    }
    *index = d_.AddWindow(w);
    d_.index.Add(hwnd, *index);
    SimWindow& added = d_.windows.Record(*index);
    d_.SetProcess(added, pid, tid);
    d_.More(added) = more;
    if (!text.empty()) d_.Texts(added).text = std::move(text);
    return true;
  }

  // The window's menu bar (id FID_MENU) or system menu (FID_SYSMENU), when
  // it has one that the snapshot does not hold, as its child with that id.
  // A window without that menu, or with one that cannot be read, keeps none:
  // that is no error of the capture. What the question answered is kept as
  // a fault of the window and id: the refusal with its error, or, for a
  // menu found, a fault that passes, so that a refusal of every id that the
  // backend keeps (X11's window ids) spares it.
  void CaptureFrameMenu(HWND frame, ULONG id) {
    HWND bar = WinWindowFromID(frame, id);
    SimFault answer;
    answer.call = "WinWindowFromID";
    answer.hasHwnd = true;
    answer.hwnd = frame;
    answer.hasId = true;
    answer.id = id;
    if (TakeRawPmError(hab_, &answer.error, &answer.message)) {
      refusedMenus_.push_back(std::move(answer));
      return;
    }
    // Answered without a refusal, and unless the menu is kept, without a fault
    // to pass: no fault may then refuse this id for every window.
    ++answeredQuietly_[id];
    if (bar == 0 || seen_.count(bar) || !MenuBuffer()) return;
    std::size_t at = 0;
    menuIds_.clear();
    if (!CaptureMenu(bar, frame, 0, &at)) return;
    d_.More(d_.windows.Record(at)).id = id;
    d_.MutableChildren(d_.windows.Record(d_.index.Find(frame))).push_back(bar);
    // The backend's enumeration did not list it: neither does the copy's.
    d_.unlisted.insert(bar);
    answer.passes = true;
    d_.faults.push_back(std::move(answer));
    passedMenus_[id] += 1;
    KeepRefusedDeletions(bar);
  }

  // A menu that refuses deletions (an exported one, which no other program
  // can change) must refuse them on the copy too, or a rehearsed removal
  // would remove what the real one cannot. The menu is asked to delete an id
  // that none of its items has, which deletes nothing where deletions work;
  // the error that a refusing menu records becomes a fault of the copy for
  // every deletion sent to the bar (the removals send theirs there alone).
  void KeepRefusedDeletions(HWND bar) {
    USHORT unused = 0xFFFF;
    while (unused > 0 && menuIds_.count(unused)) --unused;
    if (menuIds_.count(unused)) return;
    WinSendMsg(bar, MM_DELETEITEM, MPFROM2SHORT(unused, TRUE), 0);
    PERRINFO info = WinGetErrorInfo(hab_);
    if (!info) return;
    USHORT first;
    std::memcpy(&first, (const char*)info + info->offaoffszMsg, sizeof first);
    SimFault fault;
    fault.call = "WinSendMsg";
    fault.hasHwnd = true;
    fault.hwnd = bar;
    fault.hasMsg = true;
    fault.msg = MM_DELETEITEM;
    fault.error = info->idError;
    fault.message = (const char*)info + first;
    WinFreeErrorInfo(info);
    d_.faults.push_back(std::move(fault));
  }

  // The block that the menus answer into, made once and given to each
  // menu's process before its first query, as the menu tree dump does.
  bool MenuBuffer() {
    if (menuBuffer_) return true;
    PVOID block = nullptr;
    if (DosAllocSharedMem(&block, nullptr, kMenuBufferSize,
                          OBJ_GIVEABLE | OBJ_GETTABLE | PAG_COMMIT | PAG_READ | PAG_WRITE) != NO_ERROR)
      return false;
    menuBuffer_ = (char*)block;
    return true;
  }

  // Reads the menu window and its sub-menus into the model (parent: the
  // frame for a menu bar, 0 for a sub-menu); false when its owner cannot be
  // given the block. A sub-menu met again is named by its handle only.
  bool CaptureMenu(HWND menu, HWND parent, int depth, std::size_t* at) {
    PID pid = 0;
    TID tid = 0;
    WinQueryWindowProcess(menu, &pid, &tid);
    if (!givenTo_.count(pid)) {
      if (DosGiveSharedMem(menuBuffer_, pid, PAG_WRITE) != NO_ERROR) return false;
      givenTo_.insert(pid);
    }
    seen_.insert(menu);
    SimWindow w;
    w.hwnd = menu;
    w.parent = parent;
    w.Set(SimWindow::kIsMenu, true);
    *at = d_.AddWindow(w);
    d_.index.Add(menu, *at);
    d_.SetProcess(d_.windows.Record(*at), pid, tid);
    d_.MutableItems(d_.windows.Record(*at));
    MENUITEM* record = (MENUITEM*)menuBuffer_;
    char* text = menuBuffer_ + kMenuTextOffset;
    USHORT count = SHORT1FROMMR(WinSendMsg(menu, MM_QUERYITEMCOUNT, 0, 0));
    for (USHORT position = 0; position < count; ++position) {
      SimMenuItem item;
      item.id = SHORT1FROMMR(WinSendMsg(menu, MM_ITEMIDFROMPOSITION, MPFROMLONG(position), 0));
      menuIds_.insert(item.id);
      std::memset(record, 0, sizeof *record);
      // The record query finds the first item with the id: a later one keeps its id alone.
      bool found = LONGFROMMR(WinSendMsg(menu, MM_QUERYITEM, MPFROM2SHORT(item.id, FALSE), MPFROMP(record))) != 0;
      std::string itemText;
      if (found && record->iPosition == (SHORT)position) {
        item.style = record->afStyle;
        item.attribute = record->afAttribute;
        item.hItem = record->hItem;
        USHORT length = SHORT1FROMMR(
            WinSendMsg(menu, MM_QUERYITEMTEXT, MPFROM2SHORT(item.id, kMenuTextRoom), MPFROMP(text)));
        if (length > 0) itemText.assign(text, length < kMenuTextRoom ? length : kMenuTextRoom - 1);
        HWND sub = record->hwndSubMenu;
        if (sub != 0 && !seen_.count(sub) && depth + 1 < kMaxNesting) {
          std::size_t subAt = 0;
          if (CaptureMenu(sub, 0, depth + 1, &subAt)) item.submenu = sub;
        } else if (sub != 0 && seen_.count(sub) && d_.index.Contains(sub)) {
          item.submenu = sub;
        }
      }
      SimWindow& owner = d_.windows.Record(*at);
      d_.MutableItems(owner).push_back(item);
      if (!itemText.empty()) {
        SimMenuItem& added = d_.MutableItems(owner).back();
        added.hasText = true;
        d_.MutableItemTexts(added).text = std::move(itemText);
      }
    }
    std::string ignored;
    TakePmError(hab_, &ignored);
    return true;
  }

  // The whole window text, however long (up to the largest buffer).
  void ReadText(HWND hwnd, std::string* text) {
    LONG size = kFirstTextBuffer;
    for (;;) {
      buffer_.resize((std::size_t)size);
      LONG got = WinQueryWindowText(hwnd, size, buffer_.data());
      if (got < 0) got = 0;
      if (got > size - 1) got = size - 1;  // never trust a length past the buffer
      if (got < size - kCharacterSlack || size >= kLargestTextBuffer) {
        text->assign(buffer_.data(), (std::size_t)got);
        return;
      }
      size = size > kLargestTextBuffer / 8 ? kLargestTextBuffer : size * 8;
    }
  }

  // Notes a window that could not be read: one that has gone is left out
  // quietly; any other failure (a lost connection, a refusal) ends the
  // capture, since a desktop that silently lacks windows would make a
  // rehearsal lie.
  void Skipped(HWND hwnd, const std::string& why, ERRORID id) {
    if (id == kErrInvalidWindow) ++report_.vanished;
    else if (failure_.empty()) failure_ = "window " + HexHandle(hwnd) + ": " + why;
  }

  HAB hab_;
  SimDesktop& d_;
  CaptureReport& report_;
  std::vector<Found> found_;
  std::string failure_;  // the first failure that ends the capture
  ERRORID noPlace_;           // the desktop's own place failed with this error (0: it did not)
  int placeless_ = 0;         // windows that failed with it too
  std::string placelessWhy_;  // its text, for the warning
  std::unordered_set<HWND> seen_;
  std::vector<char> buffer_;
  char* menuBuffer_ = nullptr;  // the block that menus answer into, made at the first menu
  std::unordered_set<PID> givenTo_;  // the processes that were given it
  std::vector<SimFault> refusedMenus_;  // the menu questions that windows refused, as faults of each
  // For each menu id: the windows that answered it without a refusal, and
  // those of them whose menu was kept (with a fault that passes).
  std::map<ULONG, std::size_t> answeredQuietly_, passedMenus_;
  std::unordered_set<USHORT> menuIds_;  // the item ids of the menu bar being read, sub-menus included
};

// Gives the captured child windows the ids that the backend knows for
// them, so that WinWindowFromID finds them on the copy too. The menus that
// the walk read keep the ids they were found by.
void KeepWindowIds(SimDesktop* desk) {
  std::vector<HWND> children;
  std::vector<SimWindow*> records;
  for (SimWindow& w : desk->windows)
    if (w.parent != HWND_DESKTOP && w.parent != 0 && !w.isMenu()) {
      children.push_back(w.hwnd);
      records.push_back(&w);
    }
  std::vector<ULONG> ids = KnownWindowIds(children);
  for (std::size_t i = 0; i < records.size() && i < ids.size(); ++i)
    if (ids[i] != 0) desk->More(*records[i]).id = ids[i];
}

// Keeps what the backend would refuse on the captured windows as staged
// faults of the copy, in the backend's order, so that a rehearsed call fails
// where the real one would, with the same error id and text.
void KeepRefusals(SimDesktop* desk) {
  std::vector<HWND> windows;
  windows.reserve(desk->windows.size());
  for (const SimWindow& w : desk->windows) windows.push_back(w.hwnd);
  for (KnownRefusal& r : KnownRefusals(windows)) {
    SimFault f;
    f.call = std::move(r.call);
    f.hasHwnd = r.hwnd != 0;
    f.hwnd = r.hwnd;
    f.hasMsg = r.hasMsg;
    f.msg = r.msg;
    f.fl = r.fl;
    f.hasId = r.hasId;
    f.id = r.id;
    f.passes = r.passes;
    f.error = r.error;
    f.message = std::move(r.message);
    desk->faults.push_back(std::move(f));
  }
}

}  // namespace

bool TakeRawPmError(HAB hab, ERRORID* id, std::string* message) {
  PERRINFO info = WinGetErrorInfo(hab);
  if (!info) return false;
  // The record holds an array of 16-bit offsets of its message texts; the
  // first one counts. The array may lie at any byte offset.
  const char* base = (const char*)info;
  USHORT first;
  std::memcpy(&first, base + info->offaoffszMsg, sizeof first);
  *message = base + first;
  *id = info->idError;
  WinFreeErrorInfo(info);
  return true;
}

bool TakePmError(HAB hab, std::string* text, ERRORID* id) {
  ERRORID got = 0;
  if (!TakeRawPmError(hab, &got, text)) return false;
  char idText[32];
  std::snprintf(idText, sizeof idText, " (error 0x%08lX)", (unsigned long)got);
  *text += idText;
  if (id) *id = got;
  return true;
}

bool CaptureDesktop(HAB hab, SimDesktop* desk, CaptureReport* report, std::string* error) {
  std::string ignored;
  TakePmError(hab, &ignored);  // an error of PM's start-up is not the walk's
  SWP screen{};
  if (WinQueryWindowPos(HWND_DESKTOP, &screen) && screen.cx > 0 && screen.cy > 0) {
    desk->sysValues[20] = screen.cx;  // SV_CXSCREEN
    desk->sysValues[21] = screen.cy;  // SV_CYSCREEN
  }
  // A backend that does not know the size: none is written. One whose
  // desktop has no place at all (a Wayland compositor that tells none) may
  // give its windows none either, with the same error.
  ERRORID noPlace = 0;
  TakePmError(hab, &ignored, &noPlace);
  if (!Walker(hab, desk, report, noPlace).Capture(error)) return false;
  KeepWindowIds(desk);
  KeepRefusals(desk);
  // PM has no question for the active window: it is the window at the top of
  // the stacking order that is shown and not deactivated, which is exact
  // where the backend marks every other window deactivated.
  for (HWND h : desk->top)
    if (const SimWindow* w = FindLiveWindow(*desk, h); w && !w->deactivated() && !w->hidden()) {
      desk->active = h;
      break;
    }
  return true;
}
