// The desktop that a desktop file describes: windows, menus, faults and
// system values, as the simulation serves them and a capture records them,
// and the walks over them that the simulation's operations and the writer
// share (lookups, menu searches, destruction). Menus may refer to each other
// in cycles, so every walk over menus keeps a visited set.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "pm/pm.h"
#include "staged_faults.h"

// The deepest nesting of windows and sub-menus that a desktop may have.
constexpr int kMaxNesting = 256;

// The most items a menu may have: PM's item positions are SHORTs.
constexpr std::size_t kMaxMenuItems = 32767;

// System values are kept for the indexes 0 to kMaxSysValueIndex (PM's SV_
// indexes all lie below it); WinSetSysValue refuses any other index.
constexpr LONG kMaxSysValueIndex = 255;

// The room a desktop of millions of windows or items needs is mostly that
// of its window and item records, so they hold only what nearly every one
// has: what most lack (texts, comments, owners, ids, positions, items,
// posted messages, children, process ids other than the holder's) is kept
// aside, reached through a number that is 0 while there is none.

// A comment from the desktop file, kept for the save.
class SimComment {
 public:
  SimComment() = default;
  SimComment(const SimComment& other) { *this = other; }
  SimComment(SimComment&&) noexcept = default;
  SimComment& operator=(const SimComment& other) {
    if (this != &other) text_ = other.text_ ? std::make_unique<std::string>(*other.text_) : nullptr;
    return *this;
  }
  SimComment& operator=(SimComment&&) noexcept = default;
  SimComment& operator=(std::string text) {
    text_ = text.empty() ? nullptr : std::make_unique<std::string>(std::move(text));
    return *this;
  }
  bool empty() const { return !text_; }
  const std::string& str() const { return text_ ? *text_ : None(); }

 private:
  static const std::string& None() {
    static const std::string none;
    return none;
  }
  std::unique_ptr<std::string> text_;
};

// A vector that is held through a pointer, so that an empty one costs one
// pointer's room. Iterators of an empty one are value-initialized (equal).
template <typename T>
class SimSparseVector {
 public:
  using iterator = typename std::vector<T>::iterator;
  using const_iterator = typename std::vector<T>::const_iterator;

  SimSparseVector() = default;
  SimSparseVector(const SimSparseVector& other) { *this = other; }
  SimSparseVector(SimSparseVector&&) noexcept = default;
  SimSparseVector& operator=(const SimSparseVector& other) {
    if (this != &other) v_ = other.v_ ? std::make_unique<std::vector<T>>(*other.v_) : nullptr;
    return *this;
  }
  SimSparseVector& operator=(SimSparseVector&&) noexcept = default;

  std::size_t size() const { return v_ ? v_->size() : 0; }
  bool empty() const { return size() == 0; }
  T& operator[](std::size_t i) { return (*v_)[i]; }
  const T& operator[](std::size_t i) const { return (*v_)[i]; }
  T& back() { return v_->back(); }
  iterator begin() { return v_ ? v_->begin() : iterator(); }
  iterator end() { return v_ ? v_->end() : iterator(); }
  const_iterator begin() const { return v_ ? v_->cbegin() : const_iterator(); }
  const_iterator end() const { return v_ ? v_->cend() : const_iterator(); }
  void push_back(const T& value) { Make().push_back(value); }
  T& emplace_back() { return Make().emplace_back(); }

 private:
  std::vector<T>& Make() {
    if (!v_) v_ = std::make_unique<std::vector<T>>();
    return *v_;
  }
  std::unique_ptr<std::vector<T>> v_;
};

// A text and a comment of a window or menu item.
struct SimTexts {
  std::string text;
  SimComment comment;
};

// One menu item; its position is its index in the menu's items. Its text
// and comment are desk.itemTexts[texts - 1] (none while texts is 0).
struct SimMenuItem {
  USHORT id = 0;
  USHORT style = 0;  // MIS_SEPARATOR included for "kind": "separator"
  USHORT attribute = 0;
  bool hasText = false;  // an item without text differs from one with ""
  ULONG hItem = 0;
  HWND submenu = 0;
  std::uint32_t texts = 0;
};

// The items of a menu, in position order: a vector that deletes its first
// item without moving the others (REMOVEMENU deletes the first item over and
// over). It is in the optional block of a window, so most windows have none.
class SimItemList {
 public:
  using iterator = std::vector<SimMenuItem>::iterator;
  using const_iterator = std::vector<SimMenuItem>::const_iterator;

  std::size_t size() const { return items_.size() - head_; }
  bool empty() const { return size() == 0; }
  SimMenuItem& operator[](std::size_t pos) { return items_[head_ + pos]; }
  const SimMenuItem& operator[](std::size_t pos) const { return items_[head_ + pos]; }
  SimMenuItem& back() { return items_.back(); }
  iterator begin() { return head_ ? items_.begin() + (std::ptrdiff_t)head_ : items_.begin(); }
  iterator end() { return items_.end(); }
  const_iterator begin() const { return head_ ? items_.begin() + (std::ptrdiff_t)head_ : items_.begin(); }
  const_iterator end() const { return items_.end(); }
  void push_back(const SimMenuItem& item) { items_.push_back(item); }
  SimMenuItem& emplace_back() { return items_.emplace_back(); }

  // Removes the item at it; the first one goes without moving the rest.
  void erase(iterator it) {
    if (it != begin()) {
      items_.erase(it);
      return;
    }
    *it = SimMenuItem();
    ++head_;
    // The space of the deleted first items is given back once it is most of the list.
    if (head_ >= 64 && head_ * 2 >= items_.size()) {
      items_.erase(items_.begin(), items_.begin() + (std::ptrdiff_t)head_);
      head_ = 0;
    }
  }

 private:
  std::vector<SimMenuItem> items_;
  std::uint32_t head_ = 0;  // items_[0, head_) were deleted
};

// A message posted to a window and not yet handled.
struct SimPosted {
  ULONG msg = 0;
  std::uint64_t mp1 = 0;  // message parameters are pointer-wide
  std::uint64_t mp2 = 0;
};

// The items and posted messages of a window.
struct SimWindowLists {
  SimItemList items;
  SimSparseVector<SimPosted> posted;
};

// What a window has beyond its handle, parent, process and state.
struct SimWindowMore {
  HWND owner = 0, frameOwner = 0;
  ULONG id = 0;
  LONG x = 0, y = 0, cx = 0, cy = 0;
  std::uint32_t texts = 0;  // 1 + its place in desk.windowTexts, 0: none
  std::uint32_t lists = 0;  // 1 + its place in desk.windows.lists, 0: none
};

// One window. parent is HWND_DESKTOP for top-level windows and 0 for a
// sub-menu that belongs to no parent (it hangs below the object window).
// Its process and thread are desk.procs[proc()]; the rest of it is in its
// optional block desk.windows.more[more - 1] (all zero and empty while more
// is 0), unless a kDirect flag says that more numbers its texts or lists.
struct SimWindow {
  enum Flag : std::uint32_t {
    // A window whose only rare things are its texts, or its items and
    // posted messages, has no block of its own: more numbers those directly.
    kDirectTexts = 1u << 22,
    kDirectLists = 1u << 23,
    kMinimized = 1u << 24,
    kMaximized = 1u << 25,
    kHidden = 1u << 26,
    kDeactivated = 1u << 27,
    kFlashing = 1u << 28,
    kVanishes = 1u << 29,
    kIsMenu = 1u << 30,  // the file gave "items" (or the window is an inline sub-menu)
    kDestroyed = 1u << 31,
  };
  // Room for more pairs than a desktop file can give: each distinct one
  // takes a "pid" or "tid" of its own, some ten bytes at least.
  static constexpr std::uint32_t kProcMask = (1u << 22) - 1;

  HWND hwnd = 0;
  HWND parent = 0;
  std::uint32_t bits = 0;  // the process's place (low 22 bits) and the flags
  std::uint32_t more = 0;

  bool Has(Flag f) const { return (bits & f) != 0; }
  void Set(Flag f, bool on) { bits = on ? bits | f : bits & ~(std::uint32_t)f; }
  bool minimized() const { return Has(kMinimized); }
  bool maximized() const { return Has(kMaximized); }
  bool hidden() const { return Has(kHidden); }
  bool deactivated() const { return Has(kDeactivated); }
  bool flashing() const { return Has(kFlashing); }
  bool vanishes() const { return Has(kVanishes); }
  bool isMenu() const { return Has(kIsMenu); }
  bool destroyed() const { return Has(kDestroyed); }
  std::uint32_t proc() const { return bits & kProcMask; }
  void setProc(std::uint32_t p) { bits = (bits & ~kProcMask) | (p & kProcMask); }
};

// The records that a desktop has millions of: a window in four 32-bit
// fields, an item in five and its three 16-bit ones.
static_assert(sizeof(SimWindow) == 16);
static_assert(sizeof(SimMenuItem) == 20);
static_assert(sizeof(SimWindowMore) == 36);

// Every window, in document order, and the optional blocks of those that
// have one. Deques: they grow without ever holding their records twice over,
// as a vector does while it moves them, and never move what they hold.
class SimWindowList {
 public:
  using iterator = std::deque<SimWindow>::iterator;
  using const_iterator = std::deque<SimWindow>::const_iterator;

  std::size_t size() const { return records_.size(); }
  bool empty() const { return records_.empty(); }
  SimWindow& Record(std::size_t i) { return records_[i]; }
  const SimWindow& Record(std::size_t i) const { return records_[i]; }
  iterator begin() { return records_.begin(); }
  iterator end() { return records_.end(); }
  const_iterator begin() const { return records_.begin(); }
  const_iterator end() const { return records_.end(); }
  // Adds a window and returns its place.
  std::size_t Add(const SimWindow& w) {
    records_.push_back(w);
    return records_.size() - 1;
  }

  std::deque<SimWindowMore> more;
  std::deque<SimWindowLists> lists;

 private:
  std::deque<SimWindow> records_;
};

// Where each window is, by handle. The handles that the reader gives are
// dense and in document order, so they are kept as runs of consecutive
// handles at consecutive places, and so are the handles a file names while
// they go up with their windows; any other handle has an entry of its own.
class SimHandleIndex {
 public:
  static constexpr std::size_t npos = (std::size_t)-1;

  // The place of the window with handle h, or npos.
  std::size_t Find(HWND h) const;
  bool Contains(HWND h) const { return Find(h) != npos; }
  // Adds h at pos with an entry of its own; false (and *at set to the place
  // that has it) when h is there already.
  bool AddNamed(HWND h, std::size_t pos, std::size_t* at);
  // Adds h, which is not there yet, at pos: a run grows while handles and
  // places both go on by one.
  void Add(HWND h, std::size_t pos);

 private:
  struct Run {
    HWND first;
    std::uint32_t pos;
    std::uint32_t count;
  };
  // The place of h among runs, or npos.
  static std::size_t FindIn(const std::vector<Run>& runs, HWND h);
  // Extends the last of runs by h at pos, or begins a new run after it;
  // false when h or pos is not above the last run's.
  static bool Append(std::vector<Run>& runs, HWND h, std::size_t pos);

  std::vector<Run> runs_;       // ascending in handle and place
  std::vector<Run> namedRuns_;  // the handles a file names, while they ascend with their places
  std::unordered_map<HWND, std::uint32_t> named_;
};

// The children of the windows that have any, by the parent's handle: one
// entry each in a vector kept in handle order, so that a window with one
// child costs no more than that child's list.
class SimChildTable {
 public:
  // The list of parent, or nullptr when it has none.
  const std::vector<HWND>* Find(HWND parent) const;
  // The list of parent, made empty when it has none. A new entry moves the
  // others, so no list is held across the making of another.
  std::vector<HWND>& Get(HWND parent);
  // Makes the lists of the given parents at once, each with room for its
  // count of children; the parents have no lists yet.
  void Make(std::vector<std::pair<HWND, std::uint32_t>> counts);
  bool empty() const { return entries_.empty(); }

 private:
  struct Entry {
    HWND parent;
    std::vector<HWND> children;
  };
  std::vector<Entry> entries_;  // ascending by parent
};

// A call that is staged to fail (the seam fires it).
using SimFault = StagedFault;

// The whole desktop: HWND_DESKTOP's children and everything below them.
struct SimDesktop {
  std::string comment;
  SimWindowList windows;
  SimHandleIndex index;  // handle -> position in windows
  std::vector<HWND> top;  // HWND_DESKTOP's children, in enumeration order
  // The children of the windows that have any, in enumeration order.
  SimChildTable children;
  // The pools of what windows and items have beyond their records: each
  // grows by one for each window or item that gets some, and never moves
  // what it holds. A desktop is therefore moved, never copied.
  std::deque<SimTexts> windowTexts, itemTexts;
  // The (process, thread) pairs of the windows, each once; the first is (1, 1).
  std::vector<std::pair<ULONG, ULONG>> procs{{1, 1}};
  std::unordered_map<std::uint64_t, std::uint32_t> procIndex;
  HWND active = 0, sysModal = 0;
  std::map<LONG, LONG> sysValues;
  std::vector<SimFault> faults;
  bool anyVanishes = false;  // some window was loaded with "vanishes": true
  // The children that their parent's enumeration does not list, though
  // WinWindowFromID finds them ("listed": false): the menus of a backend
  // whose menus are no windows of their own, as a capture keeps them.
  std::unordered_set<HWND> unlisted;
  // How many items of live menus refer to each window as their sub-menu:
  // counted at the first deletion of an item, kept by DeleteMenuItem, never
  // below the true count (windows only ever go away).
  std::unordered_map<HWND, long> menuRefs;
  bool menuRefsCounted = false;

  // What a window has beyond its record: to read (all zero when none) and to change.
  const SimWindowMore& Info(const SimWindow& w) const;
  SimWindowMore& More(SimWindow& w);
  const std::string& Text(const SimWindow& w) const;
  const SimComment& Comment(const SimWindow& w) const;
  SimTexts& Texts(SimWindow& w);
  const SimItemList& Items(const SimWindow& w) const;
  SimItemList& MutableItems(SimWindow& w);
  const SimSparseVector<SimPosted>& Posted(const SimWindow& w) const;
  SimSparseVector<SimPosted>& MutablePosted(SimWindow& w);
  const std::vector<HWND>& Children(const SimWindow& w) const;
  std::vector<HWND>& MutableChildren(const SimWindow& w);
  ULONG Pid(const SimWindow& w) const { return procs[w.proc()].first; }
  ULONG Tid(const SimWindow& w) const { return procs[w.proc()].second; }
  void SetProcess(SimWindow& w, ULONG pid, ULONG tid);
  // An item's text (with whether it has one) and comment.
  const SimTexts& ItemTexts(const SimMenuItem& item) const;
  SimTexts& MutableItemTexts(SimMenuItem& item);
  // Adds a window (its handle not yet indexed) and returns its place.
  std::size_t AddWindow(SimWindow w);

  SimDesktop() = default;
  SimDesktop(const SimDesktop&) = delete;
  SimDesktop& operator=(const SimDesktop&) = delete;
  SimDesktop(SimDesktop&&) = default;
  SimDesktop& operator=(SimDesktop&&) = default;
};

// The live window with this handle, or nullptr (unknown or destroyed).
SimWindow* FindLiveWindow(SimDesktop& desk, HWND hwnd);

// The child list that holds hwnd (HWND_DESKTOP's or its parent's), or nullptr.
std::vector<HWND>* SiblingList(SimDesktop& desk, const SimWindow& win);

// Where a menu item was found: the menu window and the item's position.
struct SimItemRef {
  SimWindow* menu = nullptr;
  std::size_t pos = 0;
};

// Finds the first item with id in menu; with deep, then in its sub-menus
// depth first (each menu visited once).
SimItemRef FindMenuItem(SimDesktop& desk, SimWindow& menu, USHORT id, bool deep);

// Destroys the window and its descendants.
void DestroyWindowTree(SimDesktop& desk, HWND hwnd);

// Destroys the parentless sub-menus that no live menu reachable from the
// desktop refers to any more (PM destroys a deleted item's sub-menu).
void DestroyUnreachableMenus(SimDesktop& desk);

// Deletes the item at pos of menu, and destroys its sub-menu (with what only
// that held) when nothing reachable refers to it any more. A sub-menu that
// nothing else refers to goes at once, so deleting every item of a menu
// takes time in proportion to the items; one still referred to elsewhere
// costs a walk over the desktop, which shared or cyclic menus need.
void DeleteMenuItem(SimDesktop& desk, SimWindow& menu, std::size_t pos);
